// How the scan reads registry values, and why there are several readers.
//
// Registry strings are UTF-16LE data that programs write carelessly: with
// or without their terminating NUL, with junk after a NUL, with odd
// lengths or lone surrogates. Each field of a program uses the reader
// below that matches how Windows itself shows it:
//
// - `read_registry_text` (the plain read): REG_SZ, REG_EXPAND_SZ and
//   REG_MULTI_SZ count as text; every unit is decoded (an unpaired
//   surrogate becomes U+FFFD, an odd last byte is dropped), trailing NULs
//   are removed and, for REG_MULTI_SZ, each remaining NUL becomes a line
//   feed. Environment variables are not expanded. Other types: absent.
// - `read_registry_string` (Publisher, DisplayVersion): the plain read,
//   absent when empty; a REG_SZ or REG_EXPAND_SZ text is cut at its first
//   NUL unless that leaves nothing.
// - `read_display_name`: the plain read; a REG_SZ name is always cut at its
//   first NUL, even to the empty text.
// - `read_registry_dword`: REG_DWORD (little-endian) or
//   REG_DWORD_BIG_ENDIAN of exactly four bytes; anything else is absent.
//
// Pure functions over a value; the key overloads read it first.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/registry.h"

namespace vemora {

using OptionalValue = std::optional<platform::RegistryValue>;

std::optional<std::string> read_registry_text(const OptionalValue& value);
std::optional<std::string> read_registry_string(const OptionalValue& value);
std::optional<std::string> read_display_name(const OptionalValue& value);
std::optional<std::uint32_t> read_registry_dword(const OptionalValue& value);

std::optional<std::string> read_registry_string(platform::RegistryKey& key, const std::string& name);

}  // namespace vemora
