#pragma once

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <optional>

#include "core/sync/sync_models.h"

class SyncProtocol;

// What one side of a conversation works from: a copy taken on the UI side when the worker
// starts. The worker owns it; nothing flows back but the posted messages.
struct SyncSnapshot {
  QString basePath;                   // the data folder
  QList<QJsonObject> memos;           // sync maps of every stored memo
  QMap<QString, QString> tombstones;  // memo id -> deletion time text
  std::optional<QString> pbkdf2Salt;
  std::optional<QString> passwordHash;
  std::optional<QString> passwordChangedAt;
};

// Posts one message to the UI side (a map whose "type" says what it is).
using SyncPost = std::function<void(const QVariantMap&)>;

// The conversation between two devices over one connection: the initiator (client worker) and
// the responder (listener worker), their selection rules, and the files of each memo.
namespace SyncConversation {

// A media path of a memo and whether it is the memo's markdown file.
struct MediaPath {
  QString path;
  bool markdown = false;
  bool operator==(const MediaPath&) const = default;
};

// "imagePaths", "videoPaths", "audioPaths", "filePaths" in that order (entries holding
// "thumbnails/" left out), then a non-empty "mdFilePath".
QList<MediaPath> collectMediaPaths(const QJsonObject& memo);

// The file a path names on the wire, inside the data folder: exactly "folder/name" with the folder
// one of "memo_images", "videos", "audios", "files", or "md_files" for the markdown file alone,
// and the name passing the one containment check. None when refused.
std::optional<QString> resolveWirePath(const QString& basePath, const MediaPath& path);

// Every media file of the memo resolves and exists (a memo without media is complete).
bool hasAllMediaFiles(const QJsonObject& memo, const QString& basePath);

// The digests of the complete memos, in snapshot order.
QList<MemoDigest> digestsOf(const SyncSnapshot& snapshot);

// The ids this side wants: peer digests, in the peer's order, that neither side has tombstoned
// and that this side lacks or holds in an older version.
QStringList selectNeed(const QList<MemoDigest>& own, const QSet<QString>& ownTombstones, const QList<MemoDigest>& peer,
                       const QSet<QString>& peerTombstones);
// The ids this side sends: the mirror image, in its own order.
QStringList selectSend(const QList<MemoDigest>& own, const QSet<QString>& ownTombstones, const QList<MemoDigest>& peer,
                       const QSet<QString>& peerTombstones);

// The initiator's side, from its first message to its syncComplete. Posts "importSecurityData",
// "applyTombstone", "progress", "storeMemo", "storeFile" and finally "syncCompleted"; every
// failure throws (the worker posts the error).
void runInitiator(SyncProtocol& protocol, const SyncSnapshot& snapshot, const SyncPost& post);
// The responder's side, given the peer's syncRequest.
void runResponder(SyncProtocol& protocol, const SyncMessage& request, const SyncSnapshot& snapshot, const SyncPost& post);

// A memo's files after its memoData, then the end marker.
void sendMediaFiles(SyncProtocol& protocol, const QJsonObject& memo, const QString& basePath);
// The files that follow a received memo, up to the end marker. A file is kept only when it is one
// of that memo's media paths and its bytes match the header's SHA-256: it is written to a
// temporary file beside its target and posted as "storeFile" with "path" and "tempPath".
void receiveMediaFiles(SyncProtocol& protocol, const QJsonObject& memo, const QString& basePath, const SyncPost& post);

}  // namespace SyncConversation
