#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

#include "core/base/ordered_json_object.h"
#include "core/memos/memo.h"
#include "core/store/path_service.h"

// The data channel protocol towards web pages ("Send to Web"): every text message is one JSON
// object with its kind in "type"; a binary message is one piece of a file in transfer.
class WebRTCProtocol {
 public:
  static constexpr const char* kChannelLabel = "tavio";
  static constexpr qint64 kChunkBytes = 65536;
  static constexpr int kPauseAfterPieceMs = 5;
  static constexpr qint64 kMaxChunks = 10000;
  static constexpr qint64 kMaxTotalSize = 524288000;  // 500 MiB
  static constexpr int kMaxMemoIdChars = 128;         // UTF-16 code units
  static constexpr int kMaxContentChars = 1048576;    // UTF-16 code units

  // Only memos without secured text and without secured attachments may leave for a web page.
  static bool canSendToWeb(const Memo& memo) {
    return memo.encryptedSegments.isEmpty() && memo.securedMediaIndices.isEmpty();
  }

  // "type" "memo", "id", "content", "mediaFiles", "timestamp", "direction" "sent",
  // "sourceDevice" "windows", in that order.
  static OrderedJsonObject memoToWebJson(const Memo& memo);
  // A memo from a page's "memo" message, or null when it breaks a limit or a value has the
  // wrong kind. Without "id" it gets a random UUID; without a readable "timestamp", now.
  static MemoPtr webJsonToMemo(const QJsonObject& map);

  static QString encode(const OrderedJsonObject& map) { return QString::fromUtf8(map.toCompactJson()); }
  static QString encode(const QJsonObject& map);
  // None when the text is not a JSON object.
  static std::optional<QJsonObject> decode(const QString& text);

  // By the lower-cased extension; "application/octet-stream" for anything unknown.
  static QString guessMimeType(const QString& fileName);
  // image/, video/, audio/ by prefix; everything else is a file.
  static MediaKind kindFromMime(const QString& mimeType);

  // A file of a memo as it is sent: its kind word ("image", ...), stored path and transfer id.
  struct OutgoingFile {
    MediaKind kind;
    QString kindWord;
    QString storedPath;
    QString fileId;  // memo id, "-", kind word, "-", position in the whole list
  };
  static QList<OutgoingFile> outgoingFiles(const Memo& memo);

  // What a valid "media-start" announces.
  struct MediaStart {
    QString fileId;
    QString memoId;
    QString fileName;  // cleaned: one safe component
    QString mimeType;
    qint64 totalSize = 0;
    qint64 totalChunks = 0;
  };
  // None when a value has the wrong kind, "fileId" is missing, the counts break the limits or
  // no usable name is left.
  static std::optional<MediaStart> readMediaStart(const QJsonObject& map);
  // The base name of a page's file name ("/" and "\" both separate), made safe by the one
  // file-name sanitiser; empty when nothing of it is left.
  static QString cleanFileName(const QString& name);
};
