/*
 * Runs one sync conversation between two devices over a SyncProtocol connection. The initiator
 * sends a syncRequest with its digests, tombstones and password data. The responder answers with
 * its own members plus the ids it needs. The initiator then sends those memos, receives the ones
 * it expects and ends with syncComplete; the responder receives first, then sends, then reads that
 * marker. Each memoData is followed by its media files: each file is announced by a fileHeader,
 * sent as chunks and answered by a fileAck, and an empty-path header closes the list. Nothing is
 * written to the store here: results reach the UI side through the post callback, and files arrive
 * there as verified temporary files.
 */
#include "core/sync/workers/sync_conversation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QTemporaryFile>
#include <stdexcept>

#include "core/base/crypto.h"
#include "core/store/path_service.h"
#include "core/sync/protocol/sync_frames.h"
#include "core/sync/protocol/sync_protocol.h"
#include "core/sync/workers/sync_messages.h"

namespace SyncConversation {
namespace {

// Built once on first use. This order sets the order of collectMediaPaths, and so the order in
// which files go on the wire.
const QStringList& mediaListKeys() {
  static const QStringList keys = {QStringLiteral("imagePaths"), QStringLiteral("videoPaths"), QStringLiteral("audioPaths"),
                                   QStringLiteral("filePaths")};
  return keys;
}

// A missing or non-array member throws invalid_argument, which ends the conversation; an empty
// array is accepted.
QJsonArray requireArray(const QJsonObject& payload, const char* key) {
  const QJsonValue v = payload.value(QLatin1String(key));
  if (!v.isArray()) throw std::invalid_argument(std::string("\"") + key + "\" must be an array");
  return v.toArray();
}

// Non-object entries become empty objects through toObject and are passed to MemoDigest::fromJson
// as they are.
QList<MemoDigest> readDigests(const QJsonObject& payload) {
  QList<MemoDigest> out;
  for (const QJsonValue& v : requireArray(payload, "digests")) out.append(MemoDigest::fromJson(v.toObject()));
  return out;
}

QList<Tombstone> readTombstones(const QJsonObject& payload) {
  QList<Tombstone> out;
  for (const QJsonValue& v : requireArray(payload, "tombstones")) out.append(Tombstone::fromJson(v.toObject()));
  return out;
}

// Duplicate ids collapse into one entry.
QSet<QString> idsOf(const QList<Tombstone>& tombstones) {
  QSet<QString> out;
  for (const Tombstone& t : tombstones) out.insert(t.memoId);
  return out;
}

// The members every side sends: its digests, its tombstones and its password data.
void addSideMembers(QJsonObject& payload, const SyncSnapshot& snapshot, const QList<MemoDigest>& digests) {
  QJsonArray d;
  for (const MemoDigest& digest : digests) d.append(digest.toJson());
  QJsonArray t;
  // Tombstones are taken from the whole snapshot, not only from complete memos, so deletions
  // travel even when a memo's digest is left out.
  for (auto it = snapshot.tombstones.cbegin(); it != snapshot.tombstones.cend(); ++it) {
    t.append(Tombstone{it.key(), it.value()}.toJson());
  }
  payload.insert(QStringLiteral("digests"), d);
  payload.insert(QStringLiteral("tombstones"), t);
}

// Each password member is sent only when present. The receiving side's postPeerState imports the
// data only when both salt and hash are texts.
void addPasswordMembers(QJsonObject& payload, const SyncSnapshot& snapshot) {
  if (snapshot.pbkdf2Salt) payload.insert(QStringLiteral("pbkdf2Salt"), *snapshot.pbkdf2Salt);
  if (snapshot.passwordHash) payload.insert(QStringLiteral("passwordHash"), *snapshot.passwordHash);
  if (snapshot.passwordChangedAt) payload.insert(QStringLiteral("passwordChangedAt"), *snapshot.passwordChangedAt);
}

// What the peer's first message tells: its password data and the deletions this side lacks.
void postPeerState(const QJsonObject& payload, const QList<Tombstone>& peerTombstones, const SyncSnapshot& snapshot,
                   const SyncPost& post) {
  // Salt and hash are imported only as a pair. A missing or non-text passwordChangedAt becomes
  // null and does not block the import.
  const QJsonValue salt = payload.value(QLatin1String("pbkdf2Salt"));
  const QJsonValue hash = payload.value(QLatin1String("passwordHash"));
  if (salt.isString() && hash.isString()) {
    const QJsonValue changed = payload.value(QLatin1String("passwordChangedAt"));
    post(SyncMessages::importSecurityData(salt.toString(), hash.toString(),
                                          changed.isString() ? std::optional<QString>(changed.toString()) : std::nullopt));
  }
  // Only tombstones missing from this side's snapshot are posted; one already held is skipped.
  for (const Tombstone& t : peerTombstones) {
    if (!snapshot.tombstones.contains(t.memoId)) post(SyncMessages::applyTombstone(t.memoId));
  }
}

QSet<QString> ownTombstoneIds(const SyncSnapshot& snapshot) {
  QSet<QString> out;
  for (auto it = snapshot.tombstones.cbegin(); it != snapshot.tombstones.cend(); ++it) out.insert(it.key());
  return out;
}

// Maps each memo id to its position in snapshot.memos. With duplicate ids the later memo wins,
// since insert replaces; a memo without an id maps under the empty text.
QHash<QString, qsizetype> indexById(const SyncSnapshot& snapshot) {
  QHash<QString, qsizetype> out;
  for (qsizetype i = 0; i < snapshot.memos.size(); ++i) out.insert(snapshot.memos[i].value(QLatin1String("id")).toString(), i);
  return out;
}

// The memoData goes first, then sendMediaFiles, whose empty-path header tells receiveMediaFiles
// where this memo's files end.
void sendMemo(SyncProtocol& protocol, const QJsonObject& memo, const QString& basePath) {
  protocol.writeMessage({SyncMessageType::memoData, {{QStringLiteral("memo"), memo}}});
  sendMediaFiles(protocol, memo, basePath);
}

// Reads at most `count` messages: each memoData is posted with its files; a syncComplete ends the
// reading early (true); any other type is passed over and counts.
bool receiveMemos(SyncProtocol& protocol, qsizetype count, const SyncSnapshot& snapshot, const SyncPost& post,
                  const std::function<void()>& afterMemo) {
  // Every message read counts toward `count`, skipped types included. This is why the initiator
  // writes an error message in place of a memo it cannot find.
  for (qsizetype i = 0; i < count; ++i) {
    const SyncMessage m = protocol.readMessage();
    // Returning here lets the responder skip its own later read of syncComplete.
    if (m.type == SyncMessageType::syncComplete) return true;
    if (m.type != SyncMessageType::memoData) continue;
    const QJsonValue memo = m.payload.value(QLatin1String("memo"));
    // A memoData whose memo member is not an object throws and ends the conversation.
    if (!memo.isObject()) throw std::invalid_argument("memoData without a memo");
    post(SyncMessages::storeMemo(memo.toObject()));
    // The files are read right after their memo and before the next message, the same order
    // sendMemo writes them in.
    receiveMediaFiles(protocol, memo.toObject(), snapshot.basePath, post);
    if (afterMemo) afterMemo();
  }
  return false;
}

// Hashes exactly `size` bytes from the current position in reads of at most kChunkBytes; a file of
// two and a half chunks is read as two full blocks and a half block. A read that returns nothing
// before `size` is reached throws. The caller must seek back before reading the file again.
QString sha256Of(QFile& file, qint64 size) {
  Crypto::Sha256 hash;
  QByteArray block;
  for (qint64 done = 0; done < size;) {
    block = file.read(std::min(SyncFrames::kChunkBytes, size - done));
    if (block.isEmpty()) throw std::runtime_error("cannot read a media file");
    hash.add(block);
    done += block.size();
  }
  return QString::fromLatin1(hash.result().toHex());
}

}  // namespace

// Entries containing "thumbnails/" anywhere are left out. Non-text entries become empty texts,
// which resolveWirePath later refuses because they hold no slash; a missing list reads as empty.
QList<MediaPath> collectMediaPaths(const QJsonObject& memo) {
  QList<MediaPath> out;
  for (const QString& key : mediaListKeys()) {
    for (const QJsonValue& v : memo.value(key).toArray()) {
      const QString path = v.toString();
      if (!path.contains(QLatin1String("thumbnails/"))) out.append({path, false});
    }
  }
  const QString md = memo.value(QLatin1String("mdFilePath")).toString();
  if (!md.isEmpty()) out.append({md, true});
  return out;
}

std::optional<QString> resolveWirePath(const QString& basePath, const MediaPath& path) {
  // Exactly one folder and one name: no deeper paths, no absolute ones, no other separator.
  if (path.path.count(QLatin1Char('/')) != 1 || path.path.contains(QLatin1Char('\\')) || path.path.startsWith(QLatin1Char('/'))) {
    return std::nullopt;
  }
  const std::optional<MediaKind> kind = PathService::kindOfStoredPath(path.path);
  // An unknown kind or a thumbnail is refused, and the markdown flag must agree with the kind. So
  // a markdown-kind path listed in imagePaths is refused, and so is an image path given as
  // mdFilePath.
  if (!kind || *kind == MediaKind::thumbnail || (*kind == MediaKind::markdown) != path.markdown) return std::nullopt;
  return PathService::resolveMediaIn(basePath, *kind, path.path);
}

// One refused or absent file makes the memo incomplete. digestsOf then leaves it out, so this side
// neither offers it nor counts as holding it, and a peer's copy gets asked for.
bool hasAllMediaFiles(const QJsonObject& memo, const QString& basePath) {
  for (const MediaPath& p : collectMediaPaths(memo)) {
    const std::optional<QString> file = resolveWirePath(basePath, p);
    if (!file || !QFileInfo(*file).isFile()) return false;
  }
  return true;
}

QList<MemoDigest> digestsOf(const SyncSnapshot& snapshot) {
  QList<MemoDigest> out;
  out.reserve(snapshot.memos.size());
  for (const QJsonObject& memo : snapshot.memos) {
    if (hasAllMediaFiles(memo, snapshot.basePath)) out.append(MemoDigest::fromSyncMap(memo));
  }
  return out;
}

// The pointers into `own` stay valid because `own` is not changed during the call; with duplicate
// own ids the last one wins. Example: own {a}, peer {a newer, b}, peer tombstones {b}: the result
// is [a], and b is skipped even though this side lacks it.
QStringList selectNeed(const QList<MemoDigest>& own, const QSet<QString>& ownTombstones, const QList<MemoDigest>& peer,
                       const QSet<QString>& peerTombstones) {
  QHash<QString, const MemoDigest*> mine;
  for (const MemoDigest& d : own) mine.insert(d.id, &d);
  QStringList out;
  for (const MemoDigest& r : peer) {
    if (ownTombstones.contains(r.id) || peerTombstones.contains(r.id)) continue;
    const MemoDigest* l = mine.value(r.id);
    if (!l || r.isNewerThan(*l)) out.append(r.id);
  }
  return out;
}

QStringList selectSend(const QList<MemoDigest>& own, const QSet<QString>& ownTombstones, const QList<MemoDigest>& peer,
                       const QSet<QString>& peerTombstones) {
  // Swapping the roles asks which of this side's digests the peer would need, so both sides can
  // derive the same lists from the same exchanged data.
  return selectNeed(peer, peerTombstones, own, ownTombstones);
}

void runInitiator(SyncProtocol& protocol, const SyncSnapshot& snapshot, const SyncPost& post) {
  const QList<MemoDigest> own = digestsOf(snapshot);
  QJsonObject request;
  addSideMembers(request, snapshot, own);
  addPasswordMembers(request, snapshot);
  protocol.writeMessage({SyncMessageType::syncRequest, request});

  // A response of any other type throws UnexpectedMessage, which the client worker posts without
  // its "client: " prefix.
  const SyncMessage response = protocol.readMessage();
  if (response.type != SyncMessageType::syncResponse) {
    throw SyncMessages::UnexpectedMessage("unexpected: SyncMessageType." + syncMessageTypeName(response.type).toStdString());
  }
  const QList<Tombstone> peerTombstones = readTombstones(response.payload);
  const QList<MemoDigest> peerDigests = readDigests(response.payload);
  QStringList needIds;
  // needIds are the responder's choice and are not checked against this side's digests. An id
  // missing from the snapshot is answered below with an error message.
  for (const QJsonValue& v : requireArray(response.payload, "needIds")) {
    if (!v.isString()) throw std::invalid_argument("\"needIds\" must hold texts");
    needIds.append(v.toString());
  }
  postPeerState(response.payload, peerTombstones, snapshot, post);
  // This is the same computation as the responder's selectSend over the same digests and
  // tombstones. So `expected` lists exactly the memos the responder will send after reading ours.
  const QStringList expected = selectNeed(own, ownTombstoneIds(snapshot), peerDigests, idsOf(peerTombstones));
  // totalMemos counts both directions, for example 3 needed by the peer plus 2 expected gives 5;
  // the file counts stay 0.
  SyncProgress progress{static_cast<int>(needIds.size() + expected.size()), 0, 0, 0, 0};
  post(SyncMessages::progress(progress));

  const QHash<QString, qsizetype> index = indexById(snapshot);
  // Memos are sent in the order of the responder's needIds, each followed by its files.
  for (const QString& id : needIds) {
    const auto it = index.constFind(id);
    if (it == index.constEnd()) {
      // The responder counts every message it reads in this phase: a stand-in message for a memo
      // this side does not hold keeps both sides in step, where silence would leave the responder
      // waiting for a memo that never comes.
      protocol.writeMessage({SyncMessageType::error, {{QStringLiteral("memoId"), id}, {QStringLiteral("message"), QStringLiteral("not found")}}});
      continue;
    }
    sendMemo(protocol, snapshot.memos[*it], snapshot.basePath);
    // sentMemos rises here but is only posted with the progress of the next received memo.
    ++progress.sentMemos;
  }

  // The flag returned by receiveMemos is not used: the initiator writes its own syncComplete next
  // in either case.
  receiveMemos(protocol, expected.size(), snapshot, post, [&] {
    ++progress.receivedMemos;
    post(SyncMessages::progress(progress));
  });
  // The initiator does not wait for the responder's syncComplete; the responder tolerates a
  // connection that is already closed.
  protocol.writeMessage({SyncMessageType::syncComplete, {}});
  post(SyncMessages::syncCompleted());
}

void runResponder(SyncProtocol& protocol, const SyncMessage& request, const SyncSnapshot& snapshot, const SyncPost& post) {
  // Both arrays are checked before anything is posted, so a malformed request throws without
  // posting anything.
  const QList<Tombstone> peerTombstones = readTombstones(request.payload);
  const QList<MemoDigest> peerDigests = readDigests(request.payload);
  postPeerState(request.payload, peerTombstones, snapshot, post);
  const QList<MemoDigest> own = digestsOf(snapshot);
  const QSet<QString> ownTombstones = ownTombstoneIds(snapshot), theirTombstones = idsOf(peerTombstones);
  // need and send come from the same data the initiator sees, which keeps both sides' message
  // counts in step.
  const QStringList need = selectNeed(own, ownTombstones, peerDigests, theirTombstones);
  const QStringList send = selectSend(own, ownTombstones, peerDigests, theirTombstones);

  QJsonObject response;
  addSideMembers(response, snapshot, own);
  response.insert(QStringLiteral("needIds"), QJsonArray::fromStringList(need));
  addPasswordMembers(response, snapshot);
  protocol.writeMessage({SyncMessageType::syncResponse, response});

  // An initiator that skips a memo it lacks ends with its syncComplete early; it is not read twice.
  const bool completeSeen = receiveMemos(protocol, need.size(), snapshot, post, {});
  const QHash<QString, qsizetype> index = indexById(snapshot);
  // Every id in send comes from own digests, which are built from snapshot.memos, so the lookup
  // always finds its memo.
  for (const QString& id : send) sendMemo(protocol, snapshot.memos[index.value(id)], snapshot.basePath);
  // Reads the initiator's syncComplete; its content is not checked.
  if (!completeSeen) protocol.readMessage();
  try {
    protocol.writeMessage({SyncMessageType::syncComplete, {}});
  } catch (const SyncConnectionError&) {
    // The initiator does not wait for this answer and may have closed the connection already.
  }
  post(SyncMessages::syncCompleted());
}

void sendMediaFiles(SyncProtocol& protocol, const QJsonObject& memo, const QString& basePath) {
  for (const MediaPath& p : collectMediaPaths(memo)) {
    const std::optional<QString> target = resolveWirePath(basePath, p);
    // A refused path gets no header at all, so the receiver never hears of it.
    if (!target) continue;
    QFile file(*target);
    // A missing or unreadable file is skipped the same way; only files that get a header are
    // counted by the receiver.
    if (!QFileInfo(*target).isFile() || !file.open(QIODevice::ReadOnly)) continue;
    const qint64 size = file.size();
    if (size > SyncFrames::kMaxFileBytes) continue;  // more than a peer takes
    // Hashing reads the whole file first, which is why the seek back to 0 below is needed before
    // the chunks are read.
    const QString sha = sha256Of(file, size);
    // The header carries the chunk count so that the receiver knows how many readChunk calls to
    // make.
    const qint64 chunks = SyncFrames::chunkCount(size);
    protocol.writeMessage({SyncMessageType::fileHeader,
                           {{QStringLiteral("path"), p.path},
                            {QStringLiteral("size"), size},
                            {QStringLiteral("sha256"), sha},
                            {QStringLiteral("chunks"), chunks}}});
    file.seek(0);
    QByteArray block;
    for (qint64 j = 0; j < chunks; ++j) {
      // Each chunk holds at most kChunkBytes, and the last one holds the remainder. Only the first
      // `size` bytes are sent, matching what was hashed.
      block = file.read(std::min(SyncFrames::kChunkBytes, size - j * SyncFrames::kChunkBytes));
      // An empty read is normal for an empty file, so only a non-empty file can trip this check.
      if (size > 0 && block.isEmpty()) throw std::runtime_error("a media file shrank while it was sent");
      protocol.writeChunk(static_cast<quint32>(j), block);
    }
    protocol.readMessage();  // the receiver's fileAck; a failed file is not sent again now
  }
  // The empty-path header ends this memo's files; receiveMediaFiles returns on it without
  // answering a fileAck.
  protocol.writeMessage({SyncMessageType::fileHeader,
                         {{QStringLiteral("path"), QString()},
                          {QStringLiteral("size"), 0},
                          {QStringLiteral("sha256"), QString()},
                          {QStringLiteral("chunks"), 0}}});
}

void receiveMediaFiles(SyncProtocol& protocol, const QJsonObject& memo, const QString& basePath, const SyncPost& post) {
  const QList<MediaPath> wanted = collectMediaPaths(memo);
  QByteArray chunk;
  for (;;) {
    const SyncMessage header = protocol.readMessage();
    // A message of any other type also ends this memo's files.
    if (header.type != SyncMessageType::fileHeader) return;
    const QString path = header.payload.value(QLatin1String("path")).toString();
    if (path.isEmpty()) return;
    const QString sha = header.payload.value(QLatin1String("sha256")).toString();
    // The counts arrive as JSON numbers, so they are checked as doubles. A missing chunks member
    // becomes -1 and fails, and a fraction such as 2.5 fails the integer test. Too many chunks or
    // too large a size throws before any chunk is read.
    const double chunks = header.payload.value(QLatin1String("chunks")).toDouble(-1);
    const double size = header.payload.value(QLatin1String("size")).toDouble(0);
    if (chunks < 0 || chunks != static_cast<double>(static_cast<qint64>(chunks)) || chunks > SyncFrames::kMaxChunks ||
        size > SyncFrames::kMaxFileBytes) {
      throw SyncFormatError("file " + path.toStdString() + " is over the size limit");
    }

    // Only a file of the memo just received is kept, and only inside its folder.
    std::optional<QString> target;
    // A path not among this memo's media paths gets no target. Its chunks are still read so the
    // stream stays aligned, and its fileAck says false.
    for (const MediaPath& p : wanted) {
      if (p.path == path) target = resolveWirePath(basePath, p);
    }
    std::unique_ptr<QTemporaryFile> temp;
    if (target) {
      const QString folder = QFileInfo(*target).absolutePath();
      // Only a folder created here is limited to its owner; an existing folder keeps its
      // permissions.
      if (!QFileInfo(folder).isDir() && QDir().mkpath(folder)) {
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
      }
      temp = std::make_unique<QTemporaryFile>(folder + QStringLiteral("/.sync-XXXXXX.part"));
      // If the temporary file cannot be opened, the chunks are still read and hashed, but they are
      // thrown away.
      if (!temp->open()) temp.reset();
    }
    bool writable = temp != nullptr;
    Crypto::Sha256 hash;
    qint64 total = 0;
    // Every announced chunk is read whatever happens to writing, because the sender writes them
    // all before it waits for the fileAck.
    for (qint64 j = 0; j < static_cast<qint64>(chunks); ++j) {
      protocol.readChunk(chunk);
      total += chunk.size();
      // The running total is checked as well, since the header's size is never compared with the
      // bytes that arrive.
      if (total > SyncFrames::kMaxFileBytes) throw SyncFormatError("file " + path.toStdString() + " is over the size limit");
      hash.add(chunk);
      if (writable && temp->write(chunk) != chunk.size()) writable = false;
    }
    // ok needs every write and the flush to succeed, and the hex of the received bytes' hash to
    // equal the header's text exactly.
    const bool ok = writable && temp->flush() && QString::fromLatin1(hash.result().toHex()) == sha;
    // A fileAck goes out for every announced file, kept or not; it is what the sender reads after
    // its chunks.
    protocol.writeMessage({SyncMessageType::fileAck, {{QStringLiteral("path"), path}, {QStringLiteral("ok"), ok}}});
    if (ok) {
      // Turning off auto-remove keeps the file after temp is destroyed at the end of this round; a
      // file that fails is deleted then.
      temp->setAutoRemove(false);
      temp->close();
      post(SyncMessages::storeFile(path, temp->fileName()));
    }
  }
}

}  // namespace SyncConversation
