/*
 * Turns a catalogue record's address and filename into the path a download is written to, and
 * derives final names from that path. download_file_name picks a name and falls back to "app_ID"
 * when is_safe_file_name refuses it; local_download_path joins the name to the folder and moves on
 * to tagged variants while `taken` refuses. strip_tmp_suffix takes ".tmp" off again and
 * free_final_name numbers the result. Strings hold UTF-8, and no state is kept between calls.
 */
#include "utils/download/local_file_name.h"

#include <array>
#include <utility>

#include "support/unicode.h"
#include "support/url.h"
#include "utils/window/data_dir.h"

namespace vemora {
namespace {

namespace fs = std::filesystem;

// Counted in UTF-8 bytes, not characters, and before an app-id tag or ".tmp" is added.
constexpr std::size_t kMaxNameBytes = 200;

// The Unicode format characters (general category Cf, Unicode 15.0):
// bidirectional overrides, embeddings, isolates and marks, zero-width
// characters, the BOM and the like, which make a file manager show a name
// as another one. Listed here, not asked of ICU or GLib, which the
// portable code links neither of, for 21 ranges the standard fixes.
constexpr std::array<std::pair<char32_t, char32_t>, 21> kFormatCharacters = {{
    {0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x061C, 0x061C},   {0x06DD, 0x06DD},   {0x070F, 0x070F},
    {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x180E, 0x180E},   {0x200B, 0x200F},   {0x202A, 0x202E},
    {0x2060, 0x2064},   {0x2066, 0x206F},   {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD},
    {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001},
    {0xE0020, 0xE007F},
}};

bool is_format_character(char32_t c) {
  for (const auto& [first, last] : kFormatCharacters) {
    if (c >= first && c <= last) return true;
  }
  return false;
}

// Undecodable bytes are stepped over, not refused. The loop ends only because each decoded length
// moves `at` forward.
bool has_format_character(std::string_view name) {
  for (std::size_t at = 0; at < name.size();) {
    const DecodedChar c = decode_utf8_at(name, at);
    if (c.valid && is_format_character(c.code_point)) return true;
    at += c.length;
  }
  return false;
}

// ASCII only and independent of the locale, so the bytes of a multi-byte character pass unchanged.
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The stem ends at the first dot, not the last, and loses its trailing spaces: "nul.tar.gz" gives
// "NUL" and "con .txt" gives "CON", both device names. "COM10" is not one, as only a single digit
// may follow.
bool is_device_name(std::string_view name) {
  const auto dot = name.find('.');
  const std::string_view stem = name.substr(0, dot);
  std::string u;
  for (char c : stem) u += upper(c);
  while (!u.empty() && u.back() == ' ') u.pop_back();
  static constexpr std::array<std::string_view, 6> kFixed = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
  for (std::string_view d : kFixed) {
    if (u == d) return true;
  }
  if (u.size() == 4 && (u.rfind("COM", 0) == 0 || u.rfind("LPT", 0) == 0) && u[3] >= '0' && u[3] <= '9') return true;
  return false;
}

// The text after the last '.' of the last part of `segment`; empty when the
// part has no '.' other than a leading one.
std::string extension_of(std::string_view segment) {
  const auto cut = segment.find_last_of("/\\");
  if (cut != std::string_view::npos) segment = segment.substr(cut + 1);
  const auto dot = segment.rfind('.');
  // A dot at position 0 marks a hidden name, not an extension: ".profile" gives nothing,
  // "a.tar.gz" gives "gz".
  if (dot == std::string_view::npos || dot == 0) return std::string();
  return std::string(segment.substr(dot + 1));
}

// Accepts 1 to 16 ASCII letters or digits, so the fallback name built from it needs no further
// check of its characters.
bool plain_extension(std::string_view ext) {
  if (ext.empty() || ext.size() > 16) return false;
  for (char c : ext) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!ok) return false;
  }
  return true;
}

std::string last_part(const std::string& name) {
  // The ':' also cuts a drive prefix: "C:setup.exe" becomes "setup.exe". A trailing separator
  // leaves an empty name, which is_safe_file_name refuses.
  const auto cut = name.find_last_of("/\\:");
  return cut == std::string::npos ? name : name.substr(cut + 1);
}

// The tag goes before the last dot so the extension survives. For "setup.exe" and id 42, attempt 1
// gives "setup (42).exe" and attempt 3 gives "setup (42-3).exe".
std::string with_app_id(const std::string& name, std::int64_t app_id, int attempt) {
  const auto dot = name.rfind('.');
  const bool has_ext = dot != std::string::npos && dot > 0;
  const std::string stem = has_ext ? name.substr(0, dot) : name;
  const std::string ext = has_ext ? name.substr(dot) : std::string();
  std::string tag = std::to_string(app_id);
  if (attempt > 1) tag += "-" + std::to_string(attempt);
  return stem + " (" + tag + ")" + ext;
}

}  // namespace

// Going through char8_t makes the path read the bytes as UTF-8; a plain string would be read in
// the platform's narrow encoding, which on Windows need not be UTF-8.
fs::path utf8_path(const std::string& text) { return fs::path(std::u8string(text.begin(), text.end())); }

std::string path_text(const fs::path& path) {
  const std::u8string u = path.u8string();
  return std::string(u.begin(), u.end());
}

std::string effective_download_dir(const std::string& setting) {
  if (!setting.empty() && utf8_path(setting).is_absolute()) return setting;
  return user_downloads_dir();
}

bool is_safe_file_name(std::string_view name) {
  // The empty test must come first, because back() below needs at least one character.
  if (name.empty() || name.size() > kMaxNameBytes) return false;
  if (name.find_first_not_of(". ") == std::string_view::npos) return false;  // ".", "..", dots or spaces only
  if (name.back() == '.' || name.back() == ' ') return false;
  // Unsigned, so that bytes of 0x80 and up in UTF-8 text do not turn negative and count as control
  // characters.
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7F) return false;
    if (std::string_view("<>:\"/\\|?*").find(static_cast<char>(c)) != std::string_view::npos) return false;
  }
  return !has_format_character(name) && !is_device_name(name);
}

std::string download_file_name(const std::string& app_url, const std::string& filename, std::int64_t app_id) {
  const std::string segment = url_file_name(app_url).value_or("");
  // The extension comes from the parsed address's path, so a query or
  // fragment never ends up in it; an address that does not parse gives its
  // raw text's.
  const std::string ext = extension_of(parse_url(app_url) ? segment : app_url);
  // "setup" with extension "exe" gives "setup.exe". With no extension the name ends in a dot, is
  // refused below and becomes "app_ID".
  std::string name = filename.empty() ? segment : filename + "." + ext;
  name = last_part(name);
  if (is_safe_file_name(name)) return name;
  // The extension is tested again here, since it may come from an address that did not parse.
  return "app_" + std::to_string(app_id) + (plain_extension(ext) ? "." + ext : std::string());
}

std::string local_download_path(const std::string& dir, const std::string& name, std::int64_t app_id,
                                const std::function<bool(const std::string&)>& taken) {
  const fs::path folder = utf8_path(dir);
  std::string candidate = name;
  for (int attempt = 1; attempt < 100; ++attempt) {
    const std::string final_path = path_text(folder / utf8_path(candidate));
    if (!taken(final_path)) return final_path + ".tmp";
    // Variants are built from `name`, not from the last candidate, so tags do not pile up.
    candidate = with_app_id(name, app_id, attempt);
  }
  return path_text(folder / utf8_path(candidate)) + ".tmp";
}

std::string strip_tmp_suffix(const std::string& path) {
  std::error_code error;
  // Asks about the path as given, suffix included; when no regular file is there the path comes
  // back unchanged. The error_code overload keeps a failed lookup from throwing.
  if (!fs::is_regular_file(utf8_path(path), error)) return path;
  if (path.size() >= 4 && path.compare(path.size() - 4, 4, ".tmp") == 0) return path.substr(0, path.size() - 4);
  return path;
}

// Only builds the text and looks at no file; the caller counts `attempt` up. Attempt 2 on
// "setup.exe" gives "setup (2).exe".
std::string free_final_name(const std::string& path, int attempt) {
  if (attempt <= 1) return path;
  const fs::path p = utf8_path(path);
  const std::string stem = path_text(p.stem());
  const std::string ext = path_text(p.extension());
  const std::string name = stem + " (" + std::to_string(attempt) + ")" + ext;
  return path_text(p.parent_path() / utf8_path(name));
}

}  // namespace vemora
