#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

#include "core/base/secure_bytes.h"

// The cipher form of one secured segment: Base64(12-byte IV) ":" Base64(AES-256-GCM ciphertext
// and its 16-byte tag), no associated data, plaintext the UTF-8 of the text.
class SegmentCipher {
 public:
  // Gives a fresh IV for every seal (12 random bytes; tests inject their own).
  using IvSource = std::function<QByteArray()>;

  struct Parts {
    QByteArray iv;
    QByteArray sealed;
  };

  SegmentCipher() = delete;

  // The IV and the sealed bytes of a value in the cipher form, lengths checked before use;
  // throws SecurityError(format) otherwise.
  static Parts parse(const QString& text);
  // Whether an entry has the two parts of the cipher form (other entries are kept as they are).
  static bool isTwoParts(const QString& entry);
  // The plaintext, or nullopt when the tag does not verify under `key`.
  static std::optional<SecureBytes> open(const Parts& parts, const SecureBytes& key);
  // Whether `entry` is in the cipher form and opens with `key` (never throws).
  static bool opensWith(const QString& entry, const SecureBytes& key);
  static QString seal(const SecureBytes& key, const QByteArray& plaintextUtf8, const QByteArray& iv);
  // An opened plaintext sealed again under `to`.
  static QString reseal(const SecureBytes& plain, const SecureBytes& to, const QByteArray& iv);
};
