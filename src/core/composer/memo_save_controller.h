#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <optional>

#include "core/memos/memo.h"
#include "core/memos/quoted_memo_info.h"
#include "core/text/text_range.h"
#include "core/base/date_time.h"

// What the composer holds when the user presses Enter, as plain values.
struct MemoDraft {
  QString text = {};
  QList<TextRange> securedRanges = {};  // UTF-16 offsets into `text`
  QStringList imagePaths = {};
  QStringList videoPaths = {};
  QStringList audioPaths = {};
  QStringList filePaths = {};
  QStringList securedMediaKeys = {};  // "img:0", ... in the order they were marked
  QStringList linkCardUrls = {};
};

// The composer's work that needs no window: turning a draft into a memo (trim, secured segments
// as numbered placeholders with their cipher texts), storing it as a new version of an edited
// memo, loading a memo back for editing, and storing a document from the markdown editor as a
// markdown memo. Static members only; UI thread (the store and the key live there).
class MemoSaveController {
 public:
  using Cipher = std::function<QString(const QString&)>;

  // "{{SECURED:" k "}}": the k-th secured segment of a stored content.
  static QString placeholder(qsizetype k);

  // Text of only white space and no attachment or link card: nothing to save.
  static bool isEmpty(const MemoDraft& draft);
  // A secured range or a secured attachment asks for the password first.
  static bool needsPassword(const MemoDraft& draft);

  // The trimmed text with each secured range replaced by its placeholder (numbered from 0 in text
  // order) and the ranges' texts encrypted in the same order. Ranges are moved by the leading
  // white space that trimming removed and cut to the trimmed text; what is left empty is dropped.
  // `encrypt` defaults to SecurityService::encryptText; its errors reach the caller.
  struct SecuredContent {
    QString content;
    QStringList segments;
  };
  static SecuredContent secureContent(const QString& text, const QList<TextRange>& ranges, const Cipher& encrypt = {});

  // The new memo for `draft`. When editing, it keeps the edited memo's day, timestamp, quote
  // (unless a new quote is given) and originId (its id when it has none).
  static MemoPtr buildMemo(const MemoDraft& draft, const DateTime& selectedDate,
                           const std::optional<QuotedMemoInfo>& quote, const MemoPtr& editing,
                           const DateTime& now, const QString& id, const Cipher& encrypt = {});

  // A new random (version 4) UUID text.
  static QString newId();

  // Stores `memo`; then, with `replaced`, tombstones and deletes the earlier version and, while the
  // mesh is connected, records the deletion for sync (not awaited). The new version is written
  // first so that no failure in between can lose the memo: a store error of `memo` is thrown with
  // nothing changed; a failure while removing the earlier version is logged and gives false (both
  // versions are then kept, and device sync keeps the newest of the originId).
  static bool storeVersion(const MemoPtr& memo, const MemoPtr& replaced);

  // Starts a sync pass when the mesh is connected (not awaited).
  static void triggerSync();

  // --- Editing ---
  // The memo holds a placeholder and stored segments: its text can only be shown with the key.
  static bool needsKeyToEdit(const Memo& memo);
  struct EditText {
    QString text;
    QList<TextRange> securedRanges;  // where the decrypted segments now stand
  };
  // The memo's content with each placeholder whose number has a stored segment replaced by the
  // segment's plain text (`decrypt` defaults to SecurityService::decryptText; its errors reach the
  // caller). Other placeholders, also numbers too large for any count, stay as literal text.
  static EditText loadForEdit(const Memo& memo, const Cipher& decrypt = {});

  // --- Markdown memos ---
  // The memo text of a markdown document: its title, then up to about 100 characters of the
  // non-empty lines after the title line (headings without their marks), cut to 200.
  static QString markdownPreview(const QString& mdContent, const QString& title);
  // Writes map "mdContent" to "md_files/<id>.md" in the data folder and stores the memo that
  // points to it (day `selectedDate`, timestamp and createdAt `now`), then triggers sync.
  // File and store errors are thrown.
  static MemoPtr storeMarkdownMemo(const QVariantMap& document, const DateTime& selectedDate, const DateTime& now);
};
