// The install date a program shows, from its InstallDate text.
//
// Installers write InstallDate as YYYYMMDD, and that form becomes
// YYYY-MM-DD. Texts too short to hold a date (under five bytes, a year
// alone, an absent value) and longer forms whose first four bytes read as
// a year (2024-01-31) fall back to the date of the entry's last write in
// local time; a text whose first four bytes are no year (31/01/2024,
// 0000...) gives the empty text. Pure apart from the time zone; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vemora {

// "%Y-%m-%d" of `unix_seconds` in the machine's local time zone.
std::string local_date_of(std::uint64_t unix_seconds);

std::string install_date_from(std::string_view install_date, const std::string& key_date);

}  // namespace vemora
