#include "utils/program/exe_path.h"

#include "support/unicode.h"

namespace vemora {
namespace {

bool is_ascii_letter(char32_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// [A-Z] under Unicode case folding: K also matches U+212A, S also U+017F.
bool is_folded_letter(char32_t c) { return is_ascii_letter(c) || c == 0x212A || c == 0x017F; }
bool is_folded_alnum(char32_t c) { return is_folded_letter(c) || (c >= '0' && c <= '9'); }

DecodedChar at(std::string_view text, std::size_t i) { return decode_utf8_at(text, i); }

// End of the match that starts at `start` (a letter), or npos.
std::size_t match_at(std::string_view text, std::size_t start) {
  DecodedChar letter = at(text, start);
  if (!is_folded_letter(letter.code_point)) return std::string_view::npos;
  std::size_t i = start + letter.length;
  if (i + 1 >= text.size() || text[i] != ':' || text[i + 1] != '\\') return std::string_view::npos;
  const std::size_t body = i + 2;
  // ".+" runs to the end of the line; the match ends after the alphanumeric
  // run of the last dot (past at least one body character) that has one.
  std::size_t line_end = text.find('\n', body);
  if (line_end == std::string_view::npos) line_end = text.size();
  std::size_t best_end = std::string_view::npos;
  bool have_body = false;
  for (std::size_t k = body; k < line_end;) {
    DecodedChar c = at(text, k);
    if (c.code_point == '.' && have_body) {
      std::size_t run = k + 1;
      while (run < line_end) {
        DecodedChar d = at(text, run);
        if (!is_folded_alnum(d.code_point)) break;
        run += d.length;
      }
      if (run > k + 1) best_end = run;
    }
    have_body = true;
    k += c.length;
  }
  return best_end;
}

}  // namespace

std::string extract_exe_path(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t end = match_at(text, i);
    if (end != std::string_view::npos) {
      out.append(text.substr(i, end - i));
      i = end;
    } else {
      i += at(text, i).length;
    }
  }
  return out;
}

bool ends_with_exe(std::string_view path) { return path.size() >= 4 && path.substr(path.size() - 4) == ".exe"; }

}  // namespace vemora
