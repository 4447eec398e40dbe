/*
 * Computes MD5 digests as hex text through OpenSSL, in one call or piece by piece. A stream is
 * ready once constructed: update adds bytes, hex gives the digest so far, and reset starts again.
 * A failed step is remembered in the stream's state until reset.
 */
#include "platform/md5.h"

#include <memory>

#include <openssl/evp.h>

#include "platform/hex_digest.h"

namespace vemora {
namespace {

using Context = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

}  // namespace

std::string md5_hex(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  Context context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  // MD5 is in OpenSSL's default provider; these calls fail only without memory.
  if (!context || EVP_DigestInit_ex(context.get(), EVP_md5(), nullptr) != 1 ||
      EVP_DigestUpdate(context.get(), bytes.data(), bytes.size()) != 1 ||
      EVP_DigestFinal_ex(context.get(), digest, &length) != 1) {
    return std::string();
  }
  return platform::hex_digest(digest, length);
}

struct Md5Stream::State {
  Context context{EVP_MD_CTX_new(), EVP_MD_CTX_free};
  bool ok = false;
};

Md5Stream::Md5Stream() : state_(std::make_unique<State>()) { reset(); }
Md5Stream::~Md5Stream() = default;
// A moved-from stream has no State, so it may only be destroyed or assigned to.
Md5Stream::Md5Stream(Md5Stream&&) noexcept = default;
Md5Stream& Md5Stream::operator=(Md5Stream&&) noexcept = default;

void Md5Stream::reset() {
  state_->ok = state_->context && EVP_DigestInit_ex(state_->context.get(), EVP_md5(), nullptr) == 1;
}

void Md5Stream::update(std::string_view bytes) {
  // After one failure later bytes are skipped, so a digest with a gap is never returned.
  if (state_->ok) state_->ok = EVP_DigestUpdate(state_->context.get(), bytes.data(), bytes.size()) == 1;
}

// An empty text when the digest could not be made, which matches no md5.
std::string Md5Stream::hex() const {
  if (!state_->ok) return std::string();
  // Finalizing ends a context, so it is done on a copy and the stream can still take more bytes.
  Context copy(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!copy || EVP_MD_CTX_copy_ex(copy.get(), state_->context.get()) != 1 ||
      EVP_DigestFinal_ex(copy.get(), digest, &length) != 1) {
    return std::string();
  }
  return platform::hex_digest(digest, length);
}

}  // namespace vemora
