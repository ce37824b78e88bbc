/*
 * Holds the pure steps of a password change: Base64 coding of keys, the text form of the change
 * record, and planning which memos get re-encrypted segments. plan and planRollForward read memos
 * and return pairs of the stored memo and a copy with new segments. The caller writes those pairs,
 * storing the serialized Record first, so that parse can let an interrupted change be finished at
 * the next start.
 */
#include "core/security/password_change.h"

#include <QStringList>

#include "core/base/crypto.h"
#include "core/base/local_date_time.h"
#include "core/security/security_error.h"

namespace PasswordChange {

namespace {

QString b64(const QByteArray& a) { return QString::fromLatin1(a.toBase64()); }

MemoPtr cloneWithSegments(const MemoPtr& memo, const QStringList& segments) {
  // The copy is a full round trip through the sync JSON form, so the stored memo object stays
  // untouched until the caller writes the replacement.
  MemoPtr copy = Memo::fromSyncJson(memo->toSyncJson());
  copy->encryptedSegments = segments;
  return copy;
}

}  // namespace

QString encodeKey(const SecureBytes& key) {
  // The intermediate Base64 bytes are wiped once they have been copied. The returned QString holds
  // the same text and is not wiped.
  QByteArray t = key.toBase64();
  QString out = QString::fromLatin1(t);
  Crypto::wipe(t);
  return out;
}

std::optional<SecureBytes> decodeKey(const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  std::optional<QByteArray> raw = Crypto::decodeBase64(*text);
  if (!raw) return std::nullopt;
  std::optional<SecureBytes> key;
  // Only exactly Crypto::kKeyLength bytes give a key, and any other length gives nullopt. The
  // decoded bytes are wiped in either case.
  if (raw->size() == Crypto::kKeyLength) key = SecureBytes::fromByteArray(*raw);
  Crypto::wipe(*raw);
  return key;
}

QString Record::serialize() const {
  return QStringLiteral("v1:") + b64(newSalt) + QLatin1Char(':') + encodeKey(newKey) + QLatin1Char(':') +
         encodeKey(oldKey) + QLatin1Char(':') + changedAt;
}

std::optional<Record> Record::parse(const std::optional<QString>& text) {
  if (!text || !text->startsWith(QLatin1String("v1:"))) return std::nullopt;
  // The text is split on every ':'. The Base64 alphabet has no ':', so parts 0 to 2 are the salt
  // and the two keys, and the change time is joined back from the rest. Fewer than four parts
  // means the record is refused.
  const QStringList parts = text->mid(3).split(QLatin1Char(':'));
  if (parts.size() < 4) return std::nullopt;
  std::optional<QByteArray> salt = Crypto::decodeBase64(parts[0]);
  std::optional<SecureBytes> newKey = decodeKey(parts[1]);
  std::optional<SecureBytes> oldKey = decodeKey(parts[2]);
  const QString changedAt = parts.mid(3).join(QLatin1Char(':'));
  // A single bad field rejects the whole record: the salt must have Crypto::kSaltLength bytes,
  // both keys must decode, and the time must parse.
  if (!salt || salt->size() != Crypto::kSaltLength || !newKey || !oldKey || !LocalDateTime::tryParse(changedAt)) {
    return std::nullopt;
  }
  return Record{*salt, std::move(*newKey), std::move(*oldKey), changedAt};
}

QList<Rewrite> plan(const QList<MemoPtr>& memos, const std::vector<const SecureBytes*>& from, const SecureBytes& to,
                    const SegmentCipher::IvSource& iv) {
  QList<Rewrite> out;
  for (const MemoPtr& memo : memos) {
    // Memos without segments give no rewrite. Every memo with segments gives one, even when all of
    // its entries were copied as they were.
    if (memo->encryptedSegments.isEmpty()) continue;
    QStringList next;
    for (const QString& entry : memo->encryptedSegments) {
      if (!SegmentCipher::isTwoParts(entry)) {
        next.append(entry);
        continue;
      }
      const SegmentCipher::Parts parts = SegmentCipher::parse(entry);
      std::optional<SecureBytes> plain;
      for (const SecureBytes* k : from) {
        // Keys are tried in the given order, null pointers are skipped, and the first key that
        // opens the entry is used.
        if (k && (plain = SegmentCipher::open(parts, *k))) break;
      }
      if (!plain) throw SecurityError(SecurityError::Kind::authentication, "Decryption failed");
      // Each resealed segment takes a fresh IV from iv().
      next.append(SegmentCipher::reseal(*plain, to, iv()));
    }
    out.append({memo, cloneWithSegments(memo, next)});
  }
  return out;
}

QList<Rewrite> planRollForward(const QList<MemoPtr>& memos, const SecureBytes& oldKey, const SecureBytes& newKey,
                               const SegmentCipher::IvSource& iv) {
  QList<Rewrite> out;
  for (const MemoPtr& memo : memos) {
    bool changed = false;
    QStringList next;
    for (const QString& entry : memo->encryptedSegments) {
      std::optional<SecureBytes> plain;
      if (SegmentCipher::isTwoParts(entry)) {
        try {
          const SegmentCipher::Parts parts = SegmentCipher::parse(entry);
          // An entry that already opens with the new key is left alone. Only an entry that opens
          // with the old key, and not with the new one, gets a plaintext. A SecurityError from
          // parsing is swallowed, so a damaged entry is copied unchanged rather than stopping the
          // roll-forward.
          if (!SegmentCipher::open(parts, newKey)) plain = SegmentCipher::open(parts, oldKey);
        } catch (const SecurityError&) {
        }
      }
      if (plain) {
        next.append(SegmentCipher::reseal(*plain, newKey, iv()));
        changed = true;
      } else {
        next.append(entry);
      }
    }
    // Only memos with at least one resealed entry are returned.
    if (changed) out.append({memo, cloneWithSegments(memo, next)});
  }
  return out;
}

bool anySegmentOpensWith(const QList<MemoPtr>& memos, const SecureBytes& key) {
  for (const MemoPtr& memo : memos) {
    for (const QString& entry : memo->encryptedSegments) {
      // This stops at the first segment that opens, so a single match anywhere answers true.
      if (SegmentCipher::opensWith(entry, key)) return true;
    }
  }
  return false;
}

}  // namespace PasswordChange
