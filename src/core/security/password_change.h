#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>
#include <vector>

#include "core/base/secure_bytes.h"
#include "core/memos/memo.h"
#include "core/security/segment_cipher.h"

// The memo side of a password change: which memos get which re-encrypted segments, and the
// record that lets an interrupted change be finished at the next start. Nothing here writes.
namespace PasswordChange {

// What an unfinished password change needs to be finished: written to the secure store before
// the first memo is rewritten, removed when the change is complete. Its text form is
// "v1:" salt ":" new key ":" old key ":" change time (Base64 values; the time holds ":" itself).
struct Record {
  QByteArray newSalt;
  SecureBytes newKey;
  SecureBytes oldKey;
  QString changedAt;

  QString serialize() const;
  static std::optional<Record> parse(const std::optional<QString>& text);
};

// One memo to write: the stored version and the one with re-encrypted segments.
struct Rewrite {
  MemoPtr original;
  MemoPtr replacement;
};

// A key from its Base64 text (nullopt unless it decodes to 32 bytes).
std::optional<SecureBytes> decodeKey(const std::optional<QString>& text);
QString encodeKey(const SecureBytes& key);

// Every memo with segments, re-encrypted from one of `from` to `to`. Entries that are not two
// parts are copied; an entry that no key opens fails the whole plan with SecurityError
// (nothing is written yet).
QList<Rewrite> plan(const QList<MemoPtr>& memos, const std::vector<const SecureBytes*>& from, const SecureBytes& to,
                    const SegmentCipher::IvSource& iv);

// Finishing an interrupted change: only memos that still hold a segment under the old key are
// rewritten; entries already under the new key, and entries no key opens, stay as they are.
QList<Rewrite> planRollForward(const QList<MemoPtr>& memos, const SecureBytes& oldKey, const SecureBytes& newKey,
                               const SegmentCipher::IvSource& iv);

// Whether any segment of the memos opens with `key`.
bool anySegmentOpensWith(const QList<MemoPtr>& memos, const SecureBytes& key);

}  // namespace PasswordChange
