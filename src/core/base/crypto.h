#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <stdexcept>

#include "core/base/secure_bytes.h"

// The primitives of the secured-text scheme, on OpenSSL 3: PBKDF2-HMAC-SHA-256, SHA-256,
// AES-256-GCM with a 12-byte IV and a 16-byte tag appended to the ciphertext, secure random
// bytes, constant-time comparison and wiping. Errors of OpenSSL itself throw CryptoError, whose
// text never holds key or plaintext material.
class Crypto {
 public:
  static constexpr int kKeyLength = 32;
  static constexpr int kSaltLength = 32;
  static constexpr int kIvLength = 12;
  static constexpr int kTagLength = 16;
  static constexpr int kSha256Length = 32;

  class CryptoError : public std::runtime_error {
   public:
    using std::runtime_error::runtime_error;
  };

  Crypto() = delete;

  static SecureBytes pbkdf2HmacSha256(const SecureBytes& password, const QByteArray& salt, int iterations,
                                      int length = kKeyLength);
  static QByteArray sha256(const uint8_t* data, size_t size);
  static QByteArray sha256(const QByteArray& data);

  // SHA-256 over bytes that come in pieces (files streamed in chunks).
  class Sha256 {
   public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;
    void add(const char* data, qint64 size);
    void add(const QByteArray& bytes) { add(bytes.constData(), bytes.size()); }
    // The 32-byte digest; the hash starts over afterwards.
    QByteArray result();

   private:
    void* ctx_;  // EVP_MD_CTX
  };

  // ciphertext followed by the 16-byte tag; no associated data.
  static QByteArray aesGcmEncrypt(const SecureBytes& key, const QByteArray& iv, const QByteArray& plaintext);
  // The plaintext, released only after the tag verified; nullopt on a tag mismatch or a
  // ciphertext shorter than the tag.
  static std::optional<SecureBytes> aesGcmDecrypt(const SecureBytes& key, const QByteArray& iv,
                                                  const QByteArray& ciphertextAndTag);

  // Bytes from OpenSSL's CSPRNG.
  static QByteArray randomBytes(int n);

  // Equal sizes and equal bytes, compared in constant time (CRYPTO_memcmp) for equal sizes.
  static bool constantTimeEquals(const QByteArray& a, const QByteArray& b);

  // Standard-alphabet Base64 with "=" padding, read strictly: a length that is a multiple of
  // four, only alphabet characters, padding only at the end and zero unused bits.
  static std::optional<QByteArray> decodeBase64(const QString& text);

  // Overwrites the bytes in place (best effort: a QByteArray or QString shared with another copy
  // is detached first, which leaves that copy alone) and empties the value.
  static void wipe(QByteArray& a);
  static void wipe(QString& s);
};
