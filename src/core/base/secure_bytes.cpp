/*
 * Holds secret bytes in a vector and cleanses the buffer before each point where it would be
 * released or overwritten: assignment, move-assignment, destruction, shrinking, growing and clear.
 */
#include "core/base/secure_bytes.h"

#include <openssl/crypto.h>

#include <cstring>

SecureBytes::SecureBytes(const void* data, size_t size) : bytes_(size) {
  // The copy is skipped for zero size, so a null pointer with size 0 is never passed to memcpy.
  if (size > 0) std::memcpy(bytes_.data(), data, size);
}

SecureBytes& SecureBytes::operator=(const SecureBytes& o) {
  if (this != &o) {
    wipe();
    bytes_ = o.bytes_;
  }
  return *this;
}

// Clearing makes the source empty whatever state the vector move leaves it in, so its later wipe
// touches nothing.
SecureBytes::SecureBytes(SecureBytes&& o) noexcept : bytes_(std::move(o.bytes_)) { o.bytes_.clear(); }

SecureBytes& SecureBytes::operator=(SecureBytes&& o) noexcept {
  if (this != &o) {
    wipe();
    bytes_ = std::move(o.bytes_);
    o.bytes_.clear();
  }
  return *this;
}

SecureBytes::~SecureBytes() { wipe(); }

void SecureBytes::wipe() {
  if (!bytes_.empty()) OPENSSL_cleanse(bytes_.data(), bytes_.size());
}

void SecureBytes::resize(size_t n) {
  if (n <= bytes_.size()) {
    if (n < bytes_.size()) OPENSSL_cleanse(bytes_.data() + n, bytes_.size() - n);
    bytes_.resize(n);
    return;
  }
  // Growing may move the buffer; copy by hand so the old one can be wiped.
  std::vector<uint8_t> bigger(n);
  if (!bytes_.empty()) std::memcpy(bigger.data(), bytes_.data(), bytes_.size());
  wipe();
  bytes_ = std::move(bigger);
}

void SecureBytes::clear() {
  wipe();
  bytes_.clear();
}

QByteArray SecureBytes::toByteArray() const {
  return QByteArray(reinterpret_cast<const char*>(bytes_.data()), static_cast<qsizetype>(bytes_.size()));
}

QByteArray SecureBytes::toBase64() const {
  QByteArray raw = toByteArray();
  QByteArray out = raw.toBase64();
  // The plain copy made for encoding is cleansed. The returned Base64 still carries the secret and
  // is the caller's to wipe.
  OPENSSL_cleanse(raw.data(), static_cast<size_t>(raw.size()));
  return out;
}
