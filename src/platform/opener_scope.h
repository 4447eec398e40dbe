// Which URLs a page may hand to the opener itself.
//
// The pages' own opener (not the back end's command, which decides for
// itself) starts web and mail links only: a URL that begins with "mailto:",
// "tel:", "http://" or "https://", written exactly so from its first
// character. The page's own links arrive that way, lower case and without
// blanks; anything else, a file or script address, the program's own scheme,
// or an allowed scheme further into the text, is refused. A plain function;
// any thread may call it.
#pragma once

#include <string_view>

namespace vemora::platform {

bool opener_allows(std::string_view url);

}  // namespace vemora::platform
