/*
 * Builds the maps a worker posts to the UI side. Each map is started by typed() with its "type"
 * text and then filled with that type's members. progressOf reads a progress map back into a
 * SyncProgress. peerOffline's type is spelled "peer_offline", and a receiver has to match that
 * exact text.
 */
#include "core/sync/workers/sync_messages.h"

namespace SyncMessages {
namespace {

QVariantMap typed(const char* type) { return {{QStringLiteral("type"), QString::fromLatin1(type)}}; }

}  // namespace

QVariantMap listenerHandle(int64_t handle) {
  QVariantMap m = typed("listenerHandle");
  // Stored as qint64 so the full 64-bit handle survives in the QVariant.
  m.insert(QStringLiteral("lnHandle"), QVariant::fromValue<qint64>(handle));
  return m;
}

QVariantMap importSecurityData(const QString& salt, const QString& hash, const std::optional<QString>& changedAt) {
  QVariantMap m = typed("importSecurityData");
  m.insert(QStringLiteral("salt"), salt);
  m.insert(QStringLiteral("hash"), hash);
  // An absent changedAt becomes a null QVariant rather than an empty text.
  m.insert(QStringLiteral("changedAt"), changedAt ? QVariant(*changedAt) : QVariant());
  return m;
}

QVariantMap applyTombstone(const QString& memoId) {
  QVariantMap m = typed("applyTombstone");
  m.insert(QStringLiteral("memoId"), memoId);
  return m;
}

QVariantMap progress(const SyncProgress& p) {
  QVariantMap m = typed("progress");
  m.insert(QStringLiteral("totalMemos"), p.totalMemos);
  m.insert(QStringLiteral("sentMemos"), p.sentMemos);
  m.insert(QStringLiteral("receivedMemos"), p.receivedMemos);
  m.insert(QStringLiteral("totalFiles"), p.totalFiles);
  m.insert(QStringLiteral("transferredFiles"), p.transferredFiles);
  return m;
}

QVariantMap storeMemo(const QJsonObject& memo) {
  QVariantMap m = typed("storeMemo");
  // The memo stays a QJsonObject inside the QVariant; it is not converted to a QVariantMap.
  m.insert(QStringLiteral("memo"), QVariant::fromValue(memo));
  return m;
}

QVariantMap storeFile(const QString& path, const QString& tempPath) {
  QVariantMap m = typed("storeFile");
  m.insert(QStringLiteral("path"), path);
  m.insert(QStringLiteral("tempPath"), tempPath);
  return m;
}

QVariantMap syncCompleted() { return typed("syncCompleted"); }
QVariantMap peerOffline() { return typed("peer_offline"); }

QVariantMap peerRefused(const QString& address) {
  QVariantMap m = typed("peerRefused");
  m.insert(QStringLiteral("address"), address);
  return m;
}

QVariantMap error(const QString& message) {
  QVariantMap m = typed("error");
  m.insert(QStringLiteral("message"), message);
  return m;
}

// toInt on an absent or non-numeric member gives 0, so a partial map yields zeros. Members are
// read in SyncProgress field order.
SyncProgress progressOf(const QVariantMap& m) {
  return {m.value(QStringLiteral("totalMemos")).toInt(), m.value(QStringLiteral("sentMemos")).toInt(),
          m.value(QStringLiteral("receivedMemos")).toInt(), m.value(QStringLiteral("totalFiles")).toInt(),
          m.value(QStringLiteral("transferredFiles")).toInt()};
}

}  // namespace SyncMessages
