#pragma once

#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <vector>

// Bytes of a key or password that are wiped (OPENSSL_cleanse) when they go away. Copies are deep,
// so wiping one never touches another; a moved-from value is empty.
class SecureBytes {
 public:
  SecureBytes() = default;
  explicit SecureBytes(size_t size) : bytes_(size) {}
  SecureBytes(const void* data, size_t size);
  // Copies the bytes of `a` (the QByteArray itself is not wiped; see Crypto::wipe).
  static SecureBytes fromByteArray(const QByteArray& a) { return SecureBytes(a.constData(), static_cast<size_t>(a.size())); }

  SecureBytes(const SecureBytes&) = default;
  SecureBytes& operator=(const SecureBytes& o);
  SecureBytes(SecureBytes&& o) noexcept;
  SecureBytes& operator=(SecureBytes&& o) noexcept;
  ~SecureBytes();

  uint8_t* data() { return bytes_.data(); }
  const uint8_t* data() const { return bytes_.data(); }
  size_t size() const { return bytes_.size(); }
  bool empty() const { return bytes_.empty(); }

  void resize(size_t n);  // shrinking wipes what is cut off; growing reallocates after a wipe
  void clear();           // wipes and empties

  // A QByteArray copy; the caller wipes it when done (Crypto::wipe).
  QByteArray toByteArray() const;
  QByteArray toBase64() const;

  // Not constant time; use Crypto::constantTimeEquals for secrets.
  bool operator==(const SecureBytes& o) const { return bytes_ == o.bytes_; }

 private:
  void wipe();
  std::vector<uint8_t> bytes_;
};
