#include <windows.h>
#include <bcrypt.h>

#include <algorithm>
#include <memory>

#include "platform/hex_digest.h"
#include "platform/md5.h"

namespace vemora {
namespace {

constexpr ULONG kDigestLength = 16;

// The MD5 provider, opened once for the process (BCrypt handles are
// thread-safe); a reusable hash lets `reset` and `hex` start over cheaply.
BCRYPT_ALG_HANDLE md5_provider() {
  static BCRYPT_ALG_HANDLE provider = []() -> BCRYPT_ALG_HANDLE {
    BCRYPT_ALG_HANDLE handle = nullptr;
    if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&handle, BCRYPT_MD5_ALGORITHM, nullptr, 0))) return nullptr;
    return handle;
  }();
  return provider;
}

struct HashDeleter {
  void operator()(void* hash) const { BCryptDestroyHash(static_cast<BCRYPT_HASH_HANDLE>(hash)); }
};
using Hash = std::unique_ptr<void, HashDeleter>;

Hash new_hash() {
  BCRYPT_HASH_HANDLE hash = nullptr;
  if (md5_provider() == nullptr ||
      !BCRYPT_SUCCESS(BCryptCreateHash(md5_provider(), &hash, nullptr, 0, nullptr, 0, 0))) {
    return Hash();
  }
  return Hash(hash);
}

// BCryptHashData takes a ULONG length; feed large texts in parts.
bool feed(BCRYPT_HASH_HANDLE hash, std::string_view bytes) {
  constexpr std::size_t kPart = 1u << 30;
  for (std::size_t at = 0; at < bytes.size(); at += kPart) {
    const std::size_t length = std::min(kPart, bytes.size() - at);
    auto* data = reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data() + at));
    if (!BCRYPT_SUCCESS(BCryptHashData(hash, data, static_cast<ULONG>(length), 0))) return false;
  }
  return true;
}

std::string finish(BCRYPT_HASH_HANDLE hash) {
  unsigned char digest[kDigestLength];
  if (!BCRYPT_SUCCESS(BCryptFinishHash(hash, digest, kDigestLength, 0))) return std::string();
  return platform::hex_digest(digest, kDigestLength);
}

}  // namespace

std::string md5_hex(std::string_view bytes) {
  Hash hash = new_hash();
  if (!hash || !feed(hash.get(), bytes)) return std::string();
  return finish(hash.get());
}

// `hex` finishes a duplicate of the running hash, so the stream goes on.
struct Md5Stream::State {
  Hash hash;
  bool ok = false;
};

Md5Stream::Md5Stream() : state_(std::make_unique<State>()) { reset(); }
Md5Stream::~Md5Stream() = default;
Md5Stream::Md5Stream(Md5Stream&&) noexcept = default;
Md5Stream& Md5Stream::operator=(Md5Stream&&) noexcept = default;

void Md5Stream::reset() {
  state_->hash = new_hash();
  state_->ok = static_cast<bool>(state_->hash);
}

void Md5Stream::update(std::string_view bytes) {
  if (state_->ok) state_->ok = feed(state_->hash.get(), bytes);
}

// An empty text when the digest could not be made, which matches no md5.
std::string Md5Stream::hex() const {
  if (!state_->ok) return std::string();
  BCRYPT_HASH_HANDLE copy = nullptr;
  if (!BCRYPT_SUCCESS(BCryptDuplicateHash(state_->hash.get(), &copy, nullptr, 0, 0))) return std::string();
  Hash owned(copy);
  return finish(owned.get());
}

}  // namespace vemora
