// The URI schemes of the web views: the local origin and asynchronous
// schemes of the back end.
//
// Every request of the local origin ("vemora://localhost") is answered from
// the embedded assets. Other registered schemes hold each request, hand it
// to their handler on the main thread and finish it on the main thread
// whenever and from whichever thread the responder is called. All schemes
// are secure and CORS-enabled, none is local. Registration happens on the
// main thread before the first web view loads.
#pragma once

#include <webkit2/webkit2.h>

#include <string>
#include <string_view>

#include "platform/uri_scheme.h"

namespace vemora::platform {

inline constexpr char kLocalScheme[] = "vemora";
inline constexpr char kLocalOrigin[] = "vemora://localhost";

void register_local_origin(WebKitWebContext* context);
void register_async_scheme(WebKitWebContext* context, const std::string& scheme, SchemeHandler handler);

// Whether `uri` is a page of the local origin.
bool is_local_origin_uri(std::string_view uri);
// The path and query of a full URI ("/a?b"), fragment dropped; "/" at least.
std::string path_and_query_of(std::string_view uri);
// The path alone.
std::string path_of(std::string_view uri);

}  // namespace vemora::platform
