// MD5 digests as the caches name their files and rows.
//
// The digest (RFC 1321) of a byte text, written as 32 lower-case hexadecimal
// digits, two per byte in byte order. `md5_hex` is stateless; an
// `Md5Stream` digests bytes fed piece by piece (a download hashes as it
// writes) and belongs to one thread at a time; `file_md5_hex` digests a
// file. OpenSSL computes it on Linux, BCrypt on Windows (OpenSSL has no
// mingw build here).
#pragma once

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "support/ascii.h"

namespace vemora {

std::string md5_hex(std::string_view bytes);

// Whether two hexadecimal digests name the same bytes: letter case aside,
// since catalogues write either. The one comparison of a download's file
// with its record, at the end of the transfer and before its installer runs.
inline bool same_md5(std::string_view a, std::string_view b) { return ascii_iequals(a, b); }

class Md5Stream {
 public:
  Md5Stream();
  ~Md5Stream();
  Md5Stream(Md5Stream&&) noexcept;
  Md5Stream& operator=(Md5Stream&&) noexcept;

  void update(std::string_view bytes);
  // Starts over as if nothing had been fed.
  void reset();
  // The digest of everything fed so far; the stream can go on afterwards.
  std::string hex() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The digest of a file's bytes, read in pieces; empty when it cannot be read.
inline std::string file_md5_hex(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  Md5Stream md5;
  std::vector<char> buffer(1 << 16);
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    md5.update(std::string_view(buffer.data(), static_cast<std::size_t>(in.gcount())));
  }
  if (in.bad()) return {};
  return md5.hex();
}

}  // namespace vemora
