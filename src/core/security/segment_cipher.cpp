/*
 * Parses, opens and seals the IV:ciphertext form of secured segments; opensWith wraps parse and
 * open without throwing, and reseal seals an opened plaintext under another key.
 */
#include "core/security/segment_cipher.h"

#include "core/base/crypto.h"
#include "core/security/security_error.h"

namespace {

const char* const kFormatMessage = "Invalid encrypted format";

QString b64(const QByteArray& a) { return QString::fromLatin1(a.toBase64()); }

}  // namespace

SegmentCipher::Parts SegmentCipher::parse(const QString& text) {
  const qsizetype colon = text.indexOf(QLatin1Char(':'));
  // Exactly one colon is accepted; "a:b:c" or text without a colon throws format.
  if (colon < 0 || text.indexOf(QLatin1Char(':'), colon + 1) >= 0) {
    throw SecurityError(SecurityError::Kind::format, kFormatMessage);
  }
  std::optional<QByteArray> iv = Crypto::decodeBase64(text.left(colon));
  std::optional<QByteArray> sealed = Crypto::decodeBase64(text.mid(colon + 1));
  // The IV must be Crypto::kIvLength bytes and the sealed part at least one tag long, so empty
  // plaintext still passes.
  if (!iv || !sealed || iv->size() != Crypto::kIvLength || sealed->size() < Crypto::kTagLength) {
    throw SecurityError(SecurityError::Kind::format, kFormatMessage);
  }
  return {*iv, *sealed};
}

bool SegmentCipher::isTwoParts(const QString& entry) { return entry.count(QLatin1Char(':')) == 1; }

std::optional<SecureBytes> SegmentCipher::open(const Parts& parts, const SecureBytes& key) {
  return Crypto::aesGcmDecrypt(key, parts.iv, parts.sealed);
}

bool SegmentCipher::opensWith(const QString& entry, const SecureBytes& key) {
  // The colon count rejects other entries before decoding; parse errors also become false.
  if (!isTwoParts(entry)) return false;
  try {
    return open(parse(entry), key).has_value();
  } catch (const SecurityError&) {
    return false;
  }
}

QString SegmentCipher::seal(const SecureBytes& key, const QByteArray& plaintextUtf8, const QByteArray& iv) {
  return b64(iv) + QLatin1Char(':') + b64(Crypto::aesGcmEncrypt(key, iv, plaintextUtf8));
}

QString SegmentCipher::reseal(const SecureBytes& plain, const SecureBytes& to, const QByteArray& iv) {
  QByteArray p = plain.toByteArray();
  QString out = seal(to, p, iv);
  // Clears the temporary plaintext copy once sealing is done.
  Crypto::wipe(p);
  return out;
}
