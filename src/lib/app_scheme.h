// The answer to the custom URI scheme "app" (remote images through the
// back end's cache).
//
// The shell calls the handler on the main thread with the request's path
// and query; the handler answers through the responder from any thread.
// Until the image cache is built every request answers 404.
#pragma once

#include "platform/uri_scheme.h"

namespace vemora {

platform::SchemeHandler app_scheme_handler();

}  // namespace vemora
