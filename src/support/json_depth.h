// How deeply a JSON text nests, read without parsing it.
//
// A page may send any text, and every JSON library here walks a parsed
// value recursively when it copies or writes it: a text nested deeply
// enough ends the process on the stack. The bridge therefore measures a
// message's nesting first, in one pass with no recursion, and refuses a
// text that nests deeper than its bound. Brackets inside strings do not
// count; a malformed text is measured as far as it goes (the parser then
// refuses it on its own).
#pragma once

#include <cstddef>
#include <string_view>

namespace vemora {

// The deepest level of arrays and objects in `text` (0 for a scalar).
std::size_t json_nesting_depth(std::string_view text);

inline bool json_nests_within(std::string_view text, std::size_t limit) { return json_nesting_depth(text) <= limit; }

}  // namespace vemora
