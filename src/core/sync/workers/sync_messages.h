#pragma once

#include <QJsonObject>
#include <QString>
#include <QVariantMap>
#include <cstdint>
#include <optional>
#include <stdexcept>

#include "core/sync/sync_models.h"

// The messages a sync worker posts to the UI side: maps whose "type" says what they are.
//   "listenerHandle"     "lnHandle"
//   "importSecurityData" "salt", "hash", "changedAt" (text or null)
//   "applyTombstone"     "memoId"
//   "progress"           "totalMemos", "sentMemos", "receivedMemos", "totalFiles", "transferredFiles"
//   "storeMemo"          "memo" (the sync map as received, a QJsonObject)
//   "storeFile"          "path" (as the peer sent it), "tempPath" (the checked bytes, beside the target)
//   "syncCompleted", "peer_offline"
//   "peerRefused"        "address": a caller that is no stored peer was turned away
//   "error"              "message"
namespace SyncMessages {

// The answer to a syncRequest was another message: its text is posted as it is.
class UnexpectedMessage : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

QVariantMap listenerHandle(int64_t handle);
QVariantMap importSecurityData(const QString& salt, const QString& hash, const std::optional<QString>& changedAt);
QVariantMap applyTombstone(const QString& memoId);
QVariantMap progress(const SyncProgress& progress);
QVariantMap storeMemo(const QJsonObject& memo);
QVariantMap storeFile(const QString& path, const QString& tempPath);
QVariantMap syncCompleted();
QVariantMap peerOffline();
QVariantMap peerRefused(const QString& address);
QVariantMap error(const QString& message);

// A "progress" map back as a record; an absent member counts 0.
SyncProgress progressOf(const QVariantMap& message);

}  // namespace SyncMessages
