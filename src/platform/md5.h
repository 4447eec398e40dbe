// MD5 digests as the caches name their files and rows.
//
// The digest (RFC 1321) of a byte text, written as 32 lower-case hexadecimal
// digits, two per byte in byte order. `md5_hex` is stateless; an
// `Md5Stream` digests bytes fed piece by piece (a download hashes as it
// writes) and belongs to one thread at a time. OpenSSL computes it on
// Linux, BCrypt on Windows (OpenSSL has no mingw build here).
#pragma once

#include <memory>
#include <string>
#include <string_view>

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

}  // namespace vemora
