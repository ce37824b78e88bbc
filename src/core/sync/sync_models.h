#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <optional>

// The records of device sync. They travel between devices as JSON and between the sync workers
// and the UI side as plain values. (The peer record, PeerDevice, lives with the store.)

// On the wire a type is the text of its name. fileChunk and error are never sent (file bytes go
// in chunk frames, and a failure ends the connection); ping is only answered.
enum class SyncMessageType { syncRequest, syncResponse, memoData, fileHeader, fileChunk, fileAck, syncComplete, error, ping, pong };

QString syncMessageTypeName(SyncMessageType type);
// The type of that name; none for any other text.
std::optional<SyncMessageType> syncMessageTypeFromName(const QString& name);

struct SyncMessage {
  SyncMessageType type = SyncMessageType::ping;
  QJsonObject payload;

  // {"type": name, "payload": {...}}: the two members in that order.
  QJsonObject toJson() const;
  QByteArray toCompactJson() const;
  // "type" must be one of the names; "payload" an object, absent or null (empty). Anything else
  // throws std::invalid_argument.
  static SyncMessage fromJson(const QJsonObject& json);
};

// A memo's version summary, its texts taken unchanged from the memo's sync map.
struct MemoDigest {
  QString id;
  QString createdAt;
  std::optional<QString> updatedAt;

  // updatedAt when present, else createdAt.
  const QString& version() const { return updatedAt ? *updatedAt : createdAt; }
  // Versions compare as texts, code unit by code unit; equal texts are the same version.
  bool isNewerThan(const MemoDigest& other) const { return version() > other.version(); }

  QJsonObject toJson() const;
  // "id" and "createdAt" texts; "updatedAt" a text, absent or null. Throws std::invalid_argument.
  static MemoDigest fromJson(const QJsonObject& json);
  // The digest of a memo's sync map (same requirements).
  static MemoDigest fromSyncMap(const QJsonObject& memo) { return fromJson(memo); }

  bool operator==(const MemoDigest&) const = default;
};

// A deletion on the wire.
struct Tombstone {
  QString memoId;
  QString deletedAt;

  QJsonObject toJson() const;
  static Tombstone fromJson(const QJsonObject& json);  // both texts, else std::invalid_argument

  bool operator==(const Tombstone&) const = default;
};

struct SyncProgress {
  int totalMemos = 0;
  int sentMemos = 0;
  int receivedMemos = 0;
  int totalFiles = 0;
  int transferredFiles = 0;

  bool operator==(const SyncProgress&) const = default;
};

enum class SyncState { idle, syncing, error };
