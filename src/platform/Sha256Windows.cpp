/*
 * Hashes a stream through CNG. The algorithm provider stays open from the first reset that gets
 * one until destruction, while a hash object serves a single digest. A null hash handle is what
 * makes update and finish fail.
 */
#include "platform/Sha256.h"

// bcrypt.h needs the types windows.h declares.
#include <windows.h>

#include <bcrypt.h>

#include <climits>

struct Sha256::State {
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  BCRYPT_HASH_HANDLE hash = nullptr;

  void closeHash() {
    if (hash != nullptr) BCryptDestroyHash(hash);
    hash = nullptr;
  }
  ~State() {
    // The hash goes before the provider it was created from.
    closeHash();
    if (algorithm != nullptr) BCryptCloseAlgorithmProvider(algorithm, 0);
  }
};

Sha256::Sha256() : state_(std::make_unique<State>()) { reset(); }

Sha256::~Sha256() = default;

bool Sha256::reset() {
  state_->closeHash();
  if (state_->algorithm == nullptr &&
      !BCRYPT_SUCCESS(
          BCryptOpenAlgorithmProvider(&state_->algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0))) {
    state_->algorithm = nullptr;
    return false;
  }
  // CNG keeps the hash object's memory itself when none is handed in.
  if (!BCRYPT_SUCCESS(
          BCryptCreateHash(state_->algorithm, &state_->hash, nullptr, 0, nullptr, 0, 0))) {
    state_->hash = nullptr;
    return false;
  }
  return true;
}

bool Sha256::update(const void* data, size_t size) {
  if (state_->hash == nullptr) return false;
  // BCryptHashData takes a 32-bit length.
  auto* bytes = static_cast<PUCHAR>(const_cast<void*>(data));
  while (size > 0) {
    // ULONG_MAX is 4294967295 here, so 5000000000 bytes go in as 4294967295 and then 705032705.
    const ULONG piece = size > ULONG_MAX ? ULONG_MAX : static_cast<ULONG>(size);
    if (!BCRYPT_SUCCESS(BCryptHashData(state_->hash, bytes, piece, 0))) {
      state_->closeHash();
      return false;
    }
    bytes += piece;
    size -= piece;
  }
  return true;
}

bool Sha256::finish(unsigned char digest[DigestSize]) {
  if (state_->hash == nullptr) return false;
  const bool done = BCRYPT_SUCCESS(BCryptFinishHash(state_->hash, digest, DigestSize, 0));
  // Closed on success and failure alike, since this hash was not created as reusable.
  state_->closeHash();
  return done;
}
