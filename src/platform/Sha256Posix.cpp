/*
 * Hashes a stream through OpenSSL's EVP interface. One context is allocated by the first reset and
 * reused by later ones, while the started flag decides whether update and finish may touch it.
 */
#include "platform/Sha256.h"

#include <openssl/evp.h>

struct Sha256::State {
  EVP_MD_CTX* context = nullptr;
  bool started = false;
  ~State() { EVP_MD_CTX_free(context); }
};

Sha256::Sha256() : state_(std::make_unique<State>()) { reset(); }

Sha256::~Sha256() = default;

bool Sha256::reset() {
  if (state_->context == nullptr) state_->context = EVP_MD_CTX_new();
  state_->started =
      state_->context != nullptr && EVP_DigestInit_ex(state_->context, EVP_sha256(), nullptr) == 1;
  return state_->started;
}

bool Sha256::update(const void* data, size_t size) {
  if (!state_->started) return false;
  if (size == 0) return true;
  if (EVP_DigestUpdate(state_->context, data, size) != 1) state_->started = false;
  return state_->started;
}

bool Sha256::finish(unsigned char digest[DigestSize]) {
  if (!state_->started) return false;
  // Cleared before the final call, so that a failed finish needs a reset too.
  state_->started = false;
  unsigned length = 0;
  return EVP_DigestFinal_ex(state_->context, digest, &length) == 1 && length == DigestSize;
}
