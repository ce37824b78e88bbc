// test-main: core
// Two nodes on loopback over the stand-in bridge, with the real listener and client workers (or a
// scripted peer on the raw framing where a test needs a peer that misbehaves).
#include "core/sync/workers/sync_workers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>
#include <future>

#include "core/sync/protocol/sync_frames.h"
#include "core/sync/protocol/sync_protocol.h"
#include "core/sync/workers/sync_messages.h"
#include "support/bridge/standin_mesh.h"

namespace {

using namespace std::chrono_literals;

// Builds the sync JSON of a memo with a fixed date, using createdAt as its timestamp too.
// updatedAt and mdFilePath become JSON null when not given, and imagePaths is an empty array by
// default.
QJsonObject memo(const QString& id, const QString& createdAt, std::optional<QString> updatedAt = std::nullopt,
                 QStringList images = {}, std::optional<QString> md = std::nullopt) {
  return {{"id", id},
          {"date", "2024-05-01T00:00:00.000"},
          {"timestamp", createdAt},
          {"content", "text of " + id},
          {"createdAt", createdAt},
          {"updatedAt", updatedAt ? QJsonValue(*updatedAt) : QJsonValue()},
          {"imagePaths", QJsonArray::fromStringList(images)},
          {"mdFilePath", md ? QJsonValue(*md) : QJsonValue()}};
}

// Creates the parent folders first, so paths such as memo_images/thumbnails can be written
// directly.
void writeFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

// Returns an empty array when the file cannot be opened, so a missing file compares unequal to
// expected content instead of failing the test here.
QByteArray readFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList typesOf(const std::vector<QVariantMap>& messages) {
  QStringList out;
  for (const QVariantMap& m : messages) out.append(m.value("type").toString());
  return out;
}

class SyncConversationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(mesh.ok()) << mesh.loadError().toStdString();
    SyncFrames::setIdleTimeoutMsForTest(3000);  // a hang shows as an error within seconds
    listenerNode = mesh.upNode();
    clientNode = mesh.upNode();
    ASSERT_GT(listenerNode, 0);
    ASSERT_GT(clientNode, 0);
    listenerSide.basePath = listenerDir.path();
    clientSide.basePath = clientDir.path();
    peers->set({mesh.addressOf(clientNode)});
  }
  // The listener is stopped before the nodes are closed, so the worker thread ends on its closed
  // listener and not on a vanished node.
  void TearDown() override {
    stopListener();
    mesh.bridge().tsClose(listenerNode);
    mesh.bridge().tsClose(clientNode);
    SyncFrames::setIdleTimeoutMsForTest(0);
  }

  // Posts are delivered through context, so the slot runs on the test thread. The "listenerHandle"
  // post is kept apart from listenerPosts; stopListener needs that handle to unblock the worker,
  // which is why startListener waits until the handle is known.
  void startListener() {
    SyncListenerWorker::Args args{StandinMesh::libraryPath(), listenerNode, listenerSide, "listener-id", "Listener", peers};
    listener = std::make_unique<SyncListenerWorker>(std::move(args));
    QObject::connect(listener.get(), &SyncWorker::posted, &context, [this](const QVariantMap& m) {
      if (m.value("type") == "listenerHandle") listenerHandle = m.value("lnHandle").toLongLong();
      else listenerPosts.push_back(m);
    });
    listener->start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return listenerHandle > 0; }, 5000));
  }
  void stopListener() {
    if (!listener) return;
    // Closing the listener handle is what lets the worker's accept loop return; without it the
    // wait would run into its 10 s limit.
    if (listenerHandle > 0) mesh.bridge().tsCloseListener(listenerHandle);
    EXPECT_TRUE(listener->wait(10000));
    listener.reset();
  }
  // Runs a client worker to its end; its posted messages.
  std::vector<QVariantMap> runClient() {
    std::vector<QVariantMap> posts;
    SyncClientWorker worker({StandinMesh::libraryPath(), clientNode, mesh.addressOf(listenerNode), clientSide});
    QObject::connect(&worker, &SyncWorker::posted, &context, [&](const QVariantMap& m) { posts.push_back(m); });
    worker.start();
    // After the thread ends, processEvents delivers the posts still queued to context, so the
    // returned list is complete.
    EXPECT_TRUE(QTest::qWaitFor([&] { return worker.isFinished(); }, 20000));
    worker.wait();
    QCoreApplication::processEvents();
    return posts;
  }
  // Waits until the listener has posted its final message of a conversation.
  bool listenerDone() {
    return QTest::qWaitFor([&] {
      for (const QVariantMap& m : listenerPosts) {
        const QString type = m.value("type").toString();
        if (type == "syncCompleted" || type == "error" || type == "peerRefused") return true;
      }
      return false;
    }, 20000);
  }
  // A scripted peer dialling the listener from the client node.
  int64_t dialListener() {
    // The dial goes from the client node to the listener's sync port, which is where a scripted
    // initiator on the raw framing enters.
    return mesh.bridge().dial(clientNode, TailscaleFFI::hostPort(mesh.addressOf(listenerNode), TailscaleFFI::kSyncPort));
  }

  StandinMesh mesh;
  QObject context;
  int64_t listenerNode = 0, clientNode = 0;
  QTemporaryDir listenerDir, clientDir;
  SyncSnapshot listenerSide, clientSide;
  // The allow list is shared with the listener worker, and the worker checks callers against it.
  std::shared_ptr<SyncPeerAllowList> peers = std::make_shared<SyncPeerAllowList>();
  std::unique_ptr<SyncListenerWorker> listener;
  int64_t listenerHandle = 0;
  std::vector<QVariantMap> listenerPosts;
};

// With equal memos and tombstones on both sides, the client posts only its opening progress, whose
// counts are all zero, and its completion; the listener posts only its completion.
TEST_F(SyncConversationTest, IdenticalSetsExchangeNothingButTheirEnds) {
  for (SyncSnapshot* side : {&listenerSide, &clientSide}) {
    side->memos = {memo("a", "2024-05-01T09:00:00.000"), memo("b", "2024-05-01T10:00:00.000", "2024-05-02T08:00:00.000")};
    side->tombstones = {{"gone", "2024-05-01T11:00:00.000"}};
  }
  startListener();
  const std::vector<QVariantMap> posts = runClient();
  ASSERT_TRUE(listenerDone());
  EXPECT_EQ(typesOf(posts), QStringList({"progress", "syncCompleted"}));
  EXPECT_EQ(SyncMessages::progressOf(posts.front()), SyncProgress{});
  EXPECT_EQ(typesOf(listenerPosts), QStringList({"syncCompleted"}));
}

TEST_F(SyncConversationTest, MemosAndPasswordDataTravelBothWaysAndTheListenerKeepsListening) {
  // "shared" is newer on the listener (a later updatedAt), so it travels to the client; "c-only"
  // and its picture travel the other way.
  listenerSide.memos = {memo("shared", "2024-05-01T09:00:00.000", "2024-05-03T09:00:00.000"), memo("l-only", "2024-05-01T09:00:00.000")};
  clientSide.memos = {memo("shared", "2024-05-01T09:00:00.000", "2024-05-02T09:00:00.000"),
                      memo("c-only", "2024-05-01T09:00:00.000", std::nullopt, {"memo_images/1_p.png"})};
  writeFile(clientDir.filePath("memo_images/1_p.png"), "picture bytes");
  clientSide.pbkdf2Salt = "salt==";
  clientSide.passwordHash = "hash==";
  // Only the client holds password data, so it is offered to the listener along with its change
  // time.
  clientSide.passwordChangedAt = "2024-05-01T00:00:00.000Z";
  startListener();
  const std::vector<QVariantMap> posts = runClient();
  ASSERT_TRUE(listenerDone());

  // The newer "shared" and "l-only" reached the client, "c-only" and its picture the listener.
  QStringList clientStored, listenerStored;
  for (const QVariantMap& m : posts) {
    if (m.value("type") == "storeMemo") clientStored << m.value("memo").value<QJsonObject>().value("id").toString();
  }
  QString tempPath;
  for (const QVariantMap& m : listenerPosts) {
    if (m.value("type") == "storeMemo") listenerStored << m.value("memo").value<QJsonObject>().value("id").toString();
    if (m.value("type") == "storeFile") {
      EXPECT_EQ(m.value("path").toString(), "memo_images/1_p.png");
      tempPath = m.value("tempPath").toString();
    }
    if (m.value("type") == "importSecurityData") {
      EXPECT_EQ(m.value("salt").toString(), "salt==");
      EXPECT_EQ(m.value("changedAt").toString(), "2024-05-01T00:00:00.000Z");
    }
  }
  EXPECT_EQ(clientStored, QStringList({"shared", "l-only"}));
  EXPECT_EQ(listenerStored, QStringList({"c-only"}));
  EXPECT_EQ(readFile(tempPath), "picture bytes");
  // The received bytes wait in a temporary file inside the listener's own memo_images folder, so
  // moving them into place stays within that folder.
  EXPECT_TRUE(tempPath.startsWith(listenerDir.filePath("memo_images/"))) << tempPath.toStdString();
  EXPECT_EQ(typesOf(posts).last(), "syncCompleted");
  // The progress posted just before completion carries the conversation's final counts, compared
  // here as a whole.
  const SyncProgress last = SyncMessages::progressOf(posts[posts.size() - 2]);
  EXPECT_EQ(last, (SyncProgress{3, 1, 2, 0, 0}));

  // A second conversation is served by the same listener.
  listenerPosts.clear();
  // Reusing the listener shows that it went back to accepting after the first conversation ended.
  EXPECT_EQ(typesOf(runClient()).last(), "syncCompleted");
  ASSERT_TRUE(listenerDone());
}

// The listener's memo was updated a month after the client's tombstone; per these expectations,
// the client receives nothing, while the listener still applies the tombstone.
TEST_F(SyncConversationTest, ATombstoneAgainstANewerVersionSendsNothingAndIsApplied) {
  listenerSide.memos = {memo("m", "2024-05-01T09:00:00.000", "2024-06-01T09:00:00.000")};
  clientSide.tombstones = {{"m", "2024-05-02T09:00:00.000"}};
  startListener();
  const std::vector<QVariantMap> posts = runClient();
  ASSERT_TRUE(listenerDone());
  EXPECT_EQ(typesOf(posts), QStringList({"progress", "syncCompleted"}));
  EXPECT_EQ(typesOf(listenerPosts), QStringList({"applyTombstone", "syncCompleted"}));
  EXPECT_EQ(listenerPosts.front().value("memoId"), "m");
}

TEST_F(SyncConversationTest, AMemoWhosePictureIsMissingComesAgainWithItsPicture) {
  // Both sides hold the same memo, but only the listener has the main picture file, and neither
  // side has the thumbnail file.
  const QJsonObject withPicture = memo("m", "2024-05-01T09:00:00.000", std::nullopt, {"memo_images/1_p.png", "memo_images/thumbnails/t.png"});
  listenerSide.memos = {withPicture};
  clientSide.memos = {withPicture};
  // The file is 3 MiB plus 5 bytes, and it must arrive whole.
  writeFile(listenerDir.filePath("memo_images/1_p.png"), QByteArray(3 * 1048576 + 5, 'p'));
  startListener();
  const std::vector<QVariantMap> posts = runClient();
  ASSERT_TRUE(listenerDone());
  QStringList files;
  for (const QVariantMap& m : posts) {
    if (m.value("type") == "storeFile") {
      files << m.value("path").toString();
      EXPECT_EQ(readFile(m.value("tempPath").toString()).size(), 3 * 1048576 + 5);
    }
  }
  // The client stores the memo again along with its picture; the listener has no thumbnail file,
  // so only the main picture is sent.
  EXPECT_EQ(typesOf(posts), QStringList({"progress", "storeMemo", "storeFile", "progress", "syncCompleted"}));
  EXPECT_EQ(files, QStringList({"memo_images/1_p.png"}));
}

// A scripted initiator offers memo "x" and then sends two files. Each file is a header and one
// chunk, followed by a read of the listener's acknowledgement. The first file's header carries the
// hash of the good bytes but its chunk holds the bad bytes, so only the second file should be
// acknowledged as ok.
TEST_F(SyncConversationTest, AFileFailingItsHashIsRefusedAndTheNextFileStillArrives) {
  startListener();
  const QByteArray good = "good bytes", bad = "bad bytes";
  auto peer = std::async(std::launch::async, [&] {
    SyncProtocol p(mesh.bridge(), dialListener(), clientNode);
    const QJsonObject m = memo("x", "2024-05-01T09:00:00.000", std::nullopt, {"memo_images/1_bad.png", "memo_images/2_good.png"});
    p.writeMessage({SyncMessageType::syncRequest, {{"digests", QJsonArray{MemoDigest::fromSyncMap(m).toJson()}}, {"tombstones", QJsonArray()}}});
    const SyncMessage response = p.readMessage();
    p.writeMessage({SyncMessageType::memoData, {{"memo", m}}});
    QJsonArray acks;
    for (const auto& [path, bytes, sha] : {std::tuple{"memo_images/1_bad.png", bad, SyncProtocol::computeSHA256Bytes(good)},
                                           std::tuple{"memo_images/2_good.png", good, SyncProtocol::computeSHA256Bytes(good)}}) {
      p.writeMessage({SyncMessageType::fileHeader, {{"path", path}, {"size", bytes.size()}, {"sha256", sha}, {"chunks", 1}}});
      p.writeChunk(0, bytes);
      acks.append(p.readMessage().payload);
    }
    // A header with an empty path and zero chunks marks the end of the files; syncComplete
    // follows, and the final read takes the listener's own completion.
    p.writeMessage({SyncMessageType::fileHeader, {{"path", ""}, {"size", 0}, {"sha256", ""}, {"chunks", 0}}});
    p.writeMessage({SyncMessageType::syncComplete, {}});
    p.readMessage();
    return std::make_pair(response.payload.value("needIds").toArray(), acks);
  });
  ASSERT_EQ(peer.wait_for(20s), std::future_status::ready);
  const auto [needIds, acks] = peer.get();
  ASSERT_TRUE(listenerDone());
  EXPECT_EQ(needIds, QJsonArray{"x"});
  EXPECT_EQ(acks, (QJsonArray{QJsonObject{{"path", "memo_images/1_bad.png"}, {"ok", false}},
                              QJsonObject{{"path", "memo_images/2_good.png"}, {"ok", true}}}));
  // The rejected file leaves no storeFile post; only the good file's temporary copy is reported.
  EXPECT_EQ(typesOf(listenerPosts), QStringList({"storeMemo", "storeFile", "syncCompleted"}));
  EXPECT_EQ(listenerPosts[1].value("path"), "memo_images/2_good.png");
  EXPECT_EQ(readFile(listenerPosts[1].value("tempPath").toString()), good);
}

// Paths that must never be read, sent or written, whichever side names them.
const QStringList& hostilePaths() {
  static const QStringList paths = {"../x.png", "/etc/passwd", "memos.boxwell", "tailscale_state/k",
                                    "memo_images/..", "memo_images/link.png", "memo_images/a/b.png",
                                    "memo_images\\c.png", "md_files/x.md"};
  return paths;
}

TEST_F(SyncConversationTest, HostilePathsAreNeverSent) {
  // Real files exist at several listed paths on the client, and link.png points to a file outside
  // its folder, so a refusal cannot be explained by the files being absent.
  writeFile(clientDir.filePath("memos.boxwell"), "store");
  writeFile(clientDir.filePath("tailscale_state/k"), "key");
  writeFile(clientDir.filePath("md_files/x.md"), "markdown");
  QTemporaryDir outside;
  writeFile(outside.filePath("secret"), "secret");
  QDir().mkpath(clientDir.filePath("memo_images"));
  QFile::link(outside.filePath("secret"), clientDir.filePath("memo_images/link.png"));
  clientSide.memos = {memo("h", "2024-05-01T09:00:00.000", std::nullopt, hostilePaths(), "memos.boxwell")};

  // A scripted responder asks for the memo and records every file header it is sent.
  const int64_t ln = mesh.bridge().listen(listenerNode);
  auto peer = std::async(std::launch::async, [&] {
    SyncProtocol p(mesh.bridge(), mesh.bridge().tsAccept(ln, listenerNode), listenerNode);
    p.readMessage();
    p.writeMessage({SyncMessageType::syncResponse, {{"digests", QJsonArray()}, {"tombstones", QJsonArray()}, {"needIds", QJsonArray{"h"}}}});
    QStringList seen;
    // The first message after the response is recorded by type; the loop then records each file
    // header until a non-header message or the empty-path end marker arrives.
    seen << syncMessageTypeName(p.readMessage().type);
    for (;;) {
      const SyncMessage m = p.readMessage();
      seen << syncMessageTypeName(m.type) + ":" + m.payload.value("path").toString();
      if (m.type != SyncMessageType::fileHeader || m.payload.value("path").toString().isEmpty()) break;
    }
    seen << syncMessageTypeName(p.readMessage().type);
    return seen;
  });
  const std::vector<QVariantMap> posts = runClient();
  ASSERT_EQ(peer.wait_for(20s), std::future_status::ready);
  // Only the end marker was seen, so the client sent no file at all.
  EXPECT_EQ(peer.get(), QStringList({"memoData", "fileHeader:", "syncComplete"}));
  EXPECT_EQ(typesOf(posts).last(), "syncCompleted");
  mesh.bridge().tsCloseListener(ln);
}

TEST_F(SyncConversationTest, HostilePathsAreNeverWritten) {
  QTemporaryDir outside;
  writeFile(outside.filePath("target.png"), "untouched");
  QDir().mkpath(listenerDir.filePath("memo_images"));
  // The symbolic link inside memo_images points at a file outside, so writing through it would
  // change "untouched".
  QFile::link(outside.filePath("target.png"), listenerDir.filePath("memo_images/link.png"));
  startListener();
  auto peer = std::async(std::launch::async, [&] {
    SyncProtocol p(mesh.bridge(), dialListener(), clientNode);
    const QJsonObject m = memo("h", "2024-05-01T09:00:00.000", std::nullopt, hostilePaths(), "memos.boxwell");
    p.writeMessage({SyncMessageType::syncRequest, {{"digests", QJsonArray{MemoDigest::fromSyncMap(m).toJson()}}, {"tombstones", QJsonArray()}}});
    p.readMessage();
    p.writeMessage({SyncMessageType::memoData, {{"memo", m}}});
    QStringList acked;
    const QByteArray bytes = "overwritten";
    // Besides the listed paths, the store file is tried again, along with a well-formed path that
    // the memo does not list.
    for (const QString& path : hostilePaths() + QStringList{"memos.boxwell", "memo_images/unlisted.png"}) {
      p.writeMessage({SyncMessageType::fileHeader,
                      {{"path", path}, {"size", bytes.size()}, {"sha256", SyncProtocol::computeSHA256Bytes(bytes)}, {"chunks", 1}}});
      p.writeChunk(0, bytes);
      // A path counts as accepted only if its acknowledgement has ok set to true.
      if (p.readMessage().payload.value("ok").toBool()) acked << path;
    }
    p.writeMessage({SyncMessageType::fileHeader, {{"path", ""}, {"size", 0}, {"sha256", ""}, {"chunks", 0}}});
    p.writeMessage({SyncMessageType::syncComplete, {}});
    p.readMessage();
    return acked;
  });
  ASSERT_EQ(peer.wait_for(20s), std::future_status::ready);
  EXPECT_EQ(peer.get(), QStringList()) << "a hostile path was accepted";
  ASSERT_TRUE(listenerDone());
  EXPECT_EQ(typesOf(listenerPosts), QStringList({"storeMemo", "syncCompleted"}));
  EXPECT_EQ(readFile(outside.filePath("target.png")), "untouched");
  EXPECT_FALSE(QFileInfo::exists(listenerDir.filePath("memos.boxwell")));
  // Refused files must also leave no hidden ".part" copy behind in memo_images.
  EXPECT_TRUE(QDir(listenerDir.filePath("memo_images")).entryList(QDir::Files | QDir::Hidden).filter(".part").isEmpty())
      << "a refused file left its temporary copy";
}

TEST_F(SyncConversationTest, AHugeLengthPrefixEndsTheConversationAndTheListenerGoesOn) {
  startListener();
  const int64_t conn = dialListener();
  // Four 0xFF bytes form a length prefix the reader must refuse, which ends this conversation with
  // an error post.
  uint8_t huge[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  ASSERT_EQ(mesh.bridge().tsWrite(conn, huge, 4, clientNode), 4);
  ASSERT_TRUE(listenerDone());
  EXPECT_TRUE(listenerPosts.front().value("message").toString().startsWith("readMessage failed: "));
  mesh.bridge().tsCloseConn(conn);

  // The listener answers the next caller: a ping gets a pong with the device's identity.
  SyncProtocol p(mesh.bridge(), dialListener(), clientNode);
  p.writeMessage({SyncMessageType::ping, {}});
  const SyncMessage pong = p.readMessage();
  EXPECT_EQ(pong.type, SyncMessageType::pong);
  EXPECT_EQ(pong.payload.value("deviceId"), "listener-id");
}

// The responder asks for an id that the client never offered and also offers one memo of its own.
// The client must send something other than memoData where that memo would go, still take the
// responder's memo, and end with syncComplete.
TEST_F(SyncConversationTest, AnIdTheInitiatorDoesNotHoldNeitherHangsNorFails) {
  clientSide.memos = {memo("c", "2024-05-01T09:00:00.000")};
  // A responder asking for a memo the initiator never offered, with one memo of its own to send.
  const int64_t ln = mesh.bridge().listen(listenerNode);
  auto peer = std::async(std::launch::async, [&] {
    SyncProtocol p(mesh.bridge(), mesh.bridge().tsAccept(ln, listenerNode), listenerNode);
    p.readMessage();
    const QJsonObject r = memo("r", "2024-05-01T09:00:00.000");
    p.writeMessage({SyncMessageType::syncResponse,
                    {{"digests", QJsonArray{MemoDigest::fromSyncMap(r).toJson()}}, {"tombstones", QJsonArray()}, {"needIds", QJsonArray{"unknown"}}}});
    const SyncMessage stand = p.readMessage();  // counted in place of the memo
    p.writeMessage({SyncMessageType::memoData, {{"memo", r}}});
    // The empty-path header closes the responder's file list, after which the client is expected
    // to end with syncComplete.
    p.writeMessage({SyncMessageType::fileHeader, {{"path", ""}, {"size", 0}, {"sha256", ""}, {"chunks", 0}}});
    const SyncMessage end = p.readMessage();
    return std::make_pair(stand.type, end.type);
  });
  const std::vector<QVariantMap> posts = runClient();
  ASSERT_EQ(peer.wait_for(20s), std::future_status::ready);
  const auto [stand, end] = peer.get();
  EXPECT_NE(stand, SyncMessageType::memoData);
  EXPECT_EQ(end, SyncMessageType::syncComplete);
  EXPECT_EQ(typesOf(posts), QStringList({"progress", "storeMemo", "progress", "syncCompleted"}));
  mesh.bridge().tsCloseListener(ln);
}

// The initiator offers "x" and is asked for it, but sends syncComplete right away; the listener
// must answer with its own completion and post no error.
TEST_F(SyncConversationTest, AnInitiatorThatEndsEarlyGetsACompletionNotAFalseError) {
  listenerSide.memos = {};
  startListener();
  auto peer = std::async(std::launch::async, [&] {
    SyncProtocol p(mesh.bridge(), dialListener(), clientNode);
    const QJsonObject m = memo("x", "2024-05-01T09:00:00.000");
    p.writeMessage({SyncMessageType::syncRequest, {{"digests", QJsonArray{MemoDigest::fromSyncMap(m).toJson()}}, {"tombstones", QJsonArray()}}});
    p.readMessage();
    // It skips the asked-for memo without a word and ends at once.
    p.writeMessage({SyncMessageType::syncComplete, {}});
    return p.readMessage().type;
  });
  ASSERT_EQ(peer.wait_for(20s), std::future_status::ready);
  EXPECT_EQ(peer.get(), SyncMessageType::syncComplete);
  ASSERT_TRUE(listenerDone());
  EXPECT_EQ(typesOf(listenerPosts), QStringList({"syncCompleted"}));
}

TEST_F(SyncConversationTest, ACallerThatIsNoStoredPeerGetsNothingAndPushesNothing) {
  // The allow list now holds only another address, so the client's caller address is not on it.
  peers->set({"127.1.2.3"});
  listenerSide.memos = {memo("private", "2024-05-01T09:00:00.000")};
  clientSide.memos = {memo("pushed", "2024-05-01T09:00:00.000")};
  startListener();
  const std::vector<QVariantMap> posts = runClient();
  ASSERT_TRUE(listenerDone());
  EXPECT_EQ(typesOf(posts).last(), "error");
  EXPECT_FALSE(typesOf(posts).contains("storeMemo"));
  EXPECT_EQ(typesOf(listenerPosts), QStringList({"peerRefused"}));
  // The refused caller's address is reported starting with the client node's address followed by a
  // comma.
  EXPECT_TRUE(listenerPosts.front().value("address").toString().startsWith(mesh.addressOf(clientNode) + ","));
}

}  // namespace
