// test-main: core
// The data-channel protocol of WebRTCService on a fake WebRTC stack, with real ID tokens: the
// page's proof, what a verified page may store, and what the app sends.
#include "core/webrtc/webrtc_service.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include "core/server/api_config.h"
#include "core/store/boxwell_service.h"
#include "core/store/path_service.h"
#include "core/webrtc/webrtc_protocol.h"
#include "fake_rtc.h"
#include "support/app_server/signed_in_user.h"

namespace {

// Serialises an object into the compact text a page sends over the channel. parsed reverses it:
// text that is not JSON gives an empty object, so lookups on it read as empty strings or zero.
QString text(const QJsonObject& o) { return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)); }
QJsonObject parsed(const QString& t) { return QJsonDocument::fromJson(t.toUtf8()).object(); }

// Builds the announcement that comes before a file's binary pieces. Size and count are put in as
// doubles because that is how QJsonValue holds numbers. Passing no memoId leaves it as an empty
// string.
QJsonObject mediaStart(const QString& fileId, const QString& name, const QString& mime, qint64 size, qint64 chunks, const QString& memoId = {}) {
  return QJsonObject{{"type", "media-start"}, {"memoId", memoId}, {"fileId", fileId}, {"fileName", name},
                     {"mimeType", mime}, {"totalSize", double(size)}, {"totalChunks", double(chunks)}};
}
// Closes the transfer with the given fileId. The checksum is sent empty.
QJsonObject mediaEnd(const QString& fileId) { return QJsonObject{{"type", "media-end"}, {"fileId", fileId}, {"checksum", ""}}; }

class ChannelTest : public ::testing::Test {
 protected:
  // Resetting first means no connection or verification is left over from another test. The loop
  // in the first test repeats the same reset and factory calls before each case.
  void SetUp() override {
    WebRTCService::resetForTest();
    WebRTCService::setPeerConnectionFactoryForTest(FakePeer::factory());
    ASSERT_TRUE(user.setUp());
    // Counts each memo the service reports as received, so tests can tell stored memos from
    // refused ones.
    WebRTCService::setOnMemoReceived([this] { ++received; });
  }
  // Resets again so that no connection outlives this fixture's signed-in user.
  void TearDown() override { WebRTCService::resetForTest(); }

  // A page "w" whose offer the app answered; its channel is open.
  FakeChannel* openChannel(const QString& id = QStringLiteral("w")) {
    // The app is the answering side here. The short wait lets it process the offer before the
    // connection is looked up.
    WebRTCService::handleSignalingMessageForTest(
        QJsonObject{{"type", "offer"}, {"from", id}, {"payload", QJsonObject{{"sdp", "remote-offer"}}}});
    QTest::qWait(10);
    // The cast holds because the installed factory makes FakePeers. EXPECT is used rather than
    // ASSERT because gtest's ASSERT macros only work in functions returning void.
    auto* pc = static_cast<FakePeer*>(WebRTCService::connectionForTest(id));
    EXPECT_NE(pc, nullptr);
    // The page opens the channel. The wait lets the service attach to it before the state turns
    // open.
    FakeChannel* channel = pc->announceChannel();
    QTest::qWait(10);
    channel->setState(RtcChannelState::open);
    return channel;
  }
  // The page proves itself; true when the app took it.
  bool verify(FakeChannel* channel, const QString& token, const QString& id = QStringLiteral("w")) {
    channel->receive(text(QJsonObject{{"type", "verify"}, {"action", "challenge"}, {"token", token}}));
    // Waits for either of the two outcomes of a check: the page is marked verified, or the app
    // closes the channel. The 5 s limit covers a token check that does not finish at once.
    QTest::qWaitFor([id, channel] { return WebRTCService::isVerifiedForTest(id) || channel->state() == RtcChannelState::closed; }, 5000);
    return WebRTCService::isVerifiedForTest(id);
  }
  FakeChannel* verifiedChannel() {
    FakeChannel* c = openChannel();
    EXPECT_TRUE(verify(c, user.pageToken()));
    // The app's answer to a good proof is its own response text. It is cleared so later checks see
    // only what the test itself causes.
    EXPECT_TRUE(QTest::qWaitFor([c] { return !c->texts.isEmpty(); }, 5000));  // our response
    c->texts.clear();
    return c;
  }
  // Sends start, pieces and end in that order as one transfer. The 20 ms wait gives the service
  // time to finish with the file before the caller looks at the disk.
  void sendFile(FakeChannel* c, const QJsonObject& start, const QList<QByteArray>& pieces, const QString& endId) {
    c->receive(text(start));
    for (const QByteArray& p : pieces) c->receive(p);
    c->receive(text(mediaEnd(endId)));
    QTest::qWait(20);
  }
  // Gives the absolute path under the user's data folder where a file of this kind and name lands.
  QString stored(MediaKind kind, const QString& name) { return user.dataFolder() + "/" + PathService::folderOf(kind) + "/" + name; }
  // Adds a memo with content "x" so a test can tell whether a received memo with the same id
  // replaced it.
  MemoPtr storedMemo(const QString& id) {
    const DateTime t = DateTime::local(2026, 3, 1, 9);
    MemoPtr m = Memo::create(id, QStringLiteral("x"), DateTime::local(2026, 3, 1), t, t);
    BoxwellService::addMemo(m);
    return m;
  }
  // Writes a file on disk and returns its path relative to the data folder, folder/name, in the
  // form a memo's path lists hold. The QFile closes when it goes out of scope, so the bytes are
  // written before the caller reads them.
  QString writeMedia(MediaKind kind, const QString& name, const QByteArray& bytes) {
    QDir().mkpath(user.dataFolder() + "/" + PathService::folderOf(kind));
    QFile f(stored(kind, name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return PathService::folderOf(kind) + "/" + name;
  }

  // The account whose pageToken the tests present and whose data folder receives files.
  SignedInUser user;
  int received = 0;
};

TEST_F(ChannelTest, OnlyAPageOfTheSameAccountIsAnsweredAndHeard) {
  struct Case {
    const char* name;
    std::function<QString(SignedInUser&)> token;
    bool accepted;
    // Cases that leave this empty run with no web client ids configured. That is why the same
    // "web-client" audience is accepted in one case and refused in the other.
    QStringList webClients = {};
  } cases[] = {
      {"same account", [](SignedInUser& u) { return u.pageToken(); }, true},
      {"another account", [](SignedInUser& u) { return u.pageToken({{"sub", "someone-else"}}); }, false},
      {"forged signature", [](SignedInUser& u) { return u.google.mintForgedIdToken(); }, false},
      {"expired", [](SignedInUser& u) { return u.pageToken({{"exp", 1000}}); }, false},
      {"other audience", [](SignedInUser& u) { return u.pageToken({{"aud", "someone-elses-client"}}); }, false, {"web-client"}},
      {"the product's web client", [](SignedInUser& u) { return u.pageToken({{"aud", "web-client"}}); }, true, {"web-client"}},
      {"a web client the build does not name", [](SignedInUser& u) { return u.pageToken({{"aud", "web-client"}}); }, false},
      {"not a token", [](SignedInUser&) { return QStringLiteral("abc"); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Web client ids are set before the reset so that each case's audience rule is in force when
    // its page proves itself.
    ApiConfig::setWebClientIds(c.webClients);
    WebRTCService::resetForTest();
    WebRTCService::setPeerConnectionFactoryForTest(FakePeer::factory());
    FakeChannel* channel = openChannel();
    // Before any proof nothing is stored and nothing of ours is sent.
    channel->receive(text(QJsonObject{{"type", "memo"}, {"id", "early"}, {"content", "x"}}));
    QTest::qWait(20);
    EXPECT_EQ(BoxwellService::getMemoById(QStringLiteral("early")), nullptr);
    EXPECT_TRUE(channel->texts.isEmpty());

    EXPECT_EQ(verify(channel, c.token(user)), c.accepted);
    // An accepted page gets a text whose action is "response" and which carries a non-empty token,
    // and the state becomes connected. A refused page sees its channel closed with nothing sent to
    // it.
    if (c.accepted) {
      ASSERT_TRUE(QTest::qWaitFor([channel] { return !channel->texts.isEmpty(); }, 5000));
      const QJsonObject response = parsed(channel->texts.first());
      EXPECT_EQ(response["action"].toString(), QStringLiteral("response"));
      EXPECT_FALSE(response["token"].toString().isEmpty());
      EXPECT_EQ(WebRTCService::stateNotifier().value(), WebRTCState::connected);
    } else {
      EXPECT_TRUE(QTest::qWaitFor([channel] { return channel->state() == RtcChannelState::closed; }, 5000));
      EXPECT_TRUE(channel->texts.isEmpty());
    }
  }
}

TEST_F(ChannelTest, AVerificationBelongsToItsConnection) {
  verifiedChannel();
  ASSERT_TRUE(WebRTCService::isVerifiedForTest(QStringLiteral("w")));
  // A new offer under the same client id makes a new connection: it must prove itself anew.
  FakeChannel* again = openChannel();
  EXPECT_FALSE(WebRTCService::isVerifiedForTest(QStringLiteral("w")));
  // A memo on the new connection before its proof is not stored.
  again->receive(text(QJsonObject{{"type", "memo"}, {"id", "reused"}, {"content", "x"}}));
  QTest::qWait(20);
  EXPECT_EQ(BoxwellService::getMemoById(QStringLiteral("reused")), nullptr);
  // So does a client that left and came back.
  EXPECT_TRUE(verify(again, user.pageToken()));
  WebRTCService::handleSignalingMessageForTest(QJsonObject{{"type", "peer-left"}, {"from", "w"}});
  EXPECT_FALSE(WebRTCService::isVerifiedForTest(QStringLiteral("w")));
}

// Memo "new" is stored. "kept" already exists, and "deleted" has a tombstone, so both are refused.
// Text that is not JSON is dropped, and the channel stays open.
TEST_F(ChannelTest, ReceivedMemosAreStoredOnceAndNeverReplaceOrRevive) {
  FakeChannel* c = verifiedChannel();
  c->receive(text(QJsonObject{{"type", "memo"}, {"id", "new"}, {"content", "from the page"}, {"timestamp", "2026-03-01T10:00:00"}}));
  storedMemo(QStringLiteral("kept"));
  BoxwellService::addTombstone(QStringLiteral("deleted"));
  c->receive(text(QJsonObject{{"type", "memo"}, {"id", "kept"}, {"content", "replacement"}}));
  c->receive(text(QJsonObject{{"type", "memo"}, {"id", "deleted"}, {"content", "revived"}}));
  c->receive(QStringLiteral("not json"));
  QTest::qWait(50);
  ASSERT_NE(BoxwellService::getMemoById(QStringLiteral("new")), nullptr);
  EXPECT_EQ(BoxwellService::getMemoById(QStringLiteral("new"))->content, QStringLiteral("from the page"));
  EXPECT_EQ(BoxwellService::getMemoById(QStringLiteral("kept"))->content, QStringLiteral("x"));
  EXPECT_EQ(BoxwellService::getMemoById(QStringLiteral("deleted")), nullptr);
  // Only the newly stored memo triggers the received callback.
  EXPECT_EQ(received, 1);
  EXPECT_EQ(c->state(), RtcChannelState::open);
}

TEST_F(ChannelTest, AReceivedFileIsKeptOnlyWhenItArrivedWholeAndNeverReplacesOne) {
  FakeChannel* c = verifiedChannel();
  const MemoPtr memo = storedMemo(QStringLiteral("m"));
  // With a of 65536 bytes and b of 100, a whole two-piece file is 65636 bytes. "fewer" announces
  // 70000 and "more" announces 65600, so both totals miss. "one piece short" delivers one piece of
  // the two announced. "another end" closes a fileId that was never started.
  const QByteArray a(65536, 'a'), b(100, 'b');
  struct Case {
    const char* name;
    QJsonObject start;
    QList<QByteArray> pieces;
    QString endId;
    bool kept;
  } cases[] = {
      {"whole", mediaStart("f1", "one.png", "image/png", 65636, 2, "m"), {a, b}, "f1", true},
      {"one piece short", mediaStart("f2", "short.png", "image/png", 65636, 2, "m"), {a}, "f2", false},
      {"fewer bytes than announced", mediaStart("f3", "few.png", "image/png", 70000, 2, "m"), {a, b}, "f3", false},
      {"more bytes than announced", mediaStart("f4", "many.png", "image/png", 65600, 2, "m"), {a, b}, "f4", false},
      {"another end", mediaStart("f5", "other.png", "image/png", 100, 1, "m"), {b}, "f-other", false},
  };
  for (const Case& k : cases) {
    sendFile(c, k.start, k.pieces, k.endId);
    const QString name = k.start["fileName"].toString();
    EXPECT_EQ(QFile::exists(stored(MediaKind::image, name)), k.kept) << k.name;
  }
  // Only the file that arrived whole is attached to memo "m", under its relative path.
  EXPECT_EQ(memo->imagePaths, QStringList{QStringLiteral("memo_images/one.png")});
  QFile one(stored(MediaKind::image, "one.png"));
  ASSERT_TRUE(one.open(QIODevice::ReadOnly));
  EXPECT_EQ(one.readAll(), a + b);

  // The same name again: the first file stays, the new one gets a name of its own.
  sendFile(c, mediaStart("f6", "one.png", "image/png", 100, 1, "m"), {b}, "f6");
  // The name clash adds " (1)" before the extension. The original keeps its 65636 bytes.
  EXPECT_EQ(memo->imagePaths, (QStringList{"memo_images/one.png", "memo_images/one (1).png"}));
  EXPECT_EQ(QFileInfo(stored(MediaKind::image, "one.png")).size(), 65636);

  // Folder parts and other kinds: always straight into the kind's folder.
  sendFile(c, mediaStart("f7", "../../../etc/passwd", "application/x-unknown", 100, 1, "m"), {b}, "f7");
  sendFile(c, mediaStart("f8", "C:\\clips\\v.mp4", "video/mp4", 100, 1, "m"), {b}, "f8");
  EXPECT_TRUE(QFile::exists(stored(MediaKind::file, "passwd")));
  EXPECT_TRUE(QFile::exists(stored(MediaKind::video, "v.mp4")));
  EXPECT_EQ(memo->filePaths, QStringList{QStringLiteral("files/passwd")});

  // No temporary file is left behind.
  for (MediaKind kind : {MediaKind::image, MediaKind::video, MediaKind::file}) {
    const QDir folder(user.dataFolder() + "/" + PathService::folderOf(kind));
    EXPECT_TRUE(folder.entryList({".incoming-*"}, QDir::Files | QDir::Hidden).isEmpty());
  }
}

TEST_F(ChannelTest, AnUnfinishedTransferGoesWithItsChannel) {
  FakeChannel* c = verifiedChannel();
  // 200 bytes are announced in two pieces, but only one 100-byte piece arrives before the channel
  // closes. Afterwards the image folder holds no file at all, hidden ones included.
  c->receive(text(mediaStart("f1", "half.png", "image/png", 200, 2, "")));
  c->receive(QByteArray(100, 'x'));
  QTest::qWait(20);
  c->setState(RtcChannelState::closed);
  QTest::qWait(20);
  const QDir folder(user.dataFolder() + "/memo_images");
  EXPECT_TRUE(folder.entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(ChannelTest, SendingCarriesTheMemoThenEachFileInPacedPieces) {
  FakeChannel* c = verifiedChannel();
  const DateTime t = DateTime::local(2026, 3, 1, 9);
  // The 65536-byte image fits one piece and the 65537-byte video needs two. The empty pdf has zero
  // pieces but still gets its start and end. missing.png does not exist, so it is not sent, but it
  // still takes index 1. That is why the video is M-video-2 and the file M-file-3.
  const MemoPtr memo = Memo::create(QStringLiteral("M"), QStringLiteral("hello"), DateTime::local(2026, 3, 1), t, t,
                                    {.imagePaths = {writeMedia(MediaKind::image, "exact.png", QByteArray(65536, 'e')),
                                                    QStringLiteral("memo_images/missing.png")},
                                     .videoPaths = {writeMedia(MediaKind::video, "over.mp4", QByteArray(65537, 'o'))},
                                     .filePaths = {writeMedia(MediaKind::file, "empty.pdf", QByteArray())}});
  QFuture<bool> sent = WebRTCService::sendMemo(*memo);
  ASSERT_TRUE(QTest::qWaitFor([&sent] { return sent.isFinished(); }, 10000));
  EXPECT_TRUE(sent.result());

  // Each text is reduced to type, fileId and chunk count. The memo text has neither field, which
  // gives "memo  0". media-end carries no count and reads as 0.
  QStringList texts;
  for (const QString& t : c->texts) {
    const QJsonObject o = parsed(t);
    texts << o["type"].toString() + " " + o["fileId"].toString() + " " + QString::number(o["totalChunks"].toInt());
  }
  EXPECT_EQ(texts, (QStringList{"memo  0", "media-start M-image-0 1", "media-end M-image-0 0", "media-start M-video-2 2",
                                "media-end M-video-2 0", "media-start M-file-3 0", "media-end M-file-3 0"}));
  // The three binaries are the image's single piece and the video's 65536-byte and 1-byte pieces,
  // in that order.
  ASSERT_EQ(c->binaries.size(), 3);
  EXPECT_EQ(c->binaries[0].size(), 65536);
  EXPECT_EQ(c->binaries[1].size(), 65536);
  EXPECT_EQ(c->binaries[2].size(), 1);
  // texts[5] is the pdf's media-start; its MIME type comes from the .pdf extension.
  EXPECT_EQ(parsed(c->texts[5])["mimeType"].toString(), QStringLiteral("application/pdf"));
  EXPECT_EQ(parsed(c->texts[0])["mediaFiles"].toArray().size(), 4);  // the missing file is still listed
}

TEST_F(ChannelTest, SendingFailsOrRefusesWhereNothingCanArrive) {
  const DateTime t = DateTime::local(2026, 3, 1, 9);
  const MemoPtr plain = Memo::create(QStringLiteral("P"), QStringLiteral("plain"), t, t, t);
  // No verified page.
  FakeChannel* unverified = openChannel(QStringLiteral("u"));
  EXPECT_FALSE(WebRTCService::sendMemo(*plain).result());
  EXPECT_TRUE(unverified->texts.isEmpty());

  FakeChannel* c = verifiedChannel();
  // Larger than the page accepts in one message.
  c->maxMessage = 1000;
  // The 2000-character content exceeds the page's 1000-byte message limit, so the send fails
  // before any text goes out. The limit is then raised for the rest of the test.
  const MemoPtr big = Memo::create(QStringLiteral("B"), QString(2000, 'x'), t, t, t);
  EXPECT_FALSE(WebRTCService::sendMemo(*big).result());
  EXPECT_TRUE(c->texts.isEmpty());
  c->maxMessage = 262144;

  // A stored path that leaves its folder fails the send after the memo went.
  const MemoPtr escaping = Memo::create(QStringLiteral("E"), QStringLiteral("x"), t, t, t, {.imagePaths = {QStringLiteral("memo_images/../../secret.txt")}});
  QFuture<bool> f = WebRTCService::sendMemo(*escaping);
  ASSERT_TRUE(QTest::qWaitFor([&f] { return f.isFinished(); }, 5000));
  // The send's future rethrows std::invalid_argument from waitForFinished, and no file piece goes
  // out.
  EXPECT_THROW(f.waitForFinished(), std::invalid_argument);
  EXPECT_TRUE(c->binaries.isEmpty());

  // A page joining while pieces are under way ends the send: no media-end for that file.
  c->texts.clear();
  const MemoPtr video = Memo::create(QStringLiteral("V"), QStringLiteral("x"), t, t, t,
                                     {.videoPaths = {writeMedia(MediaKind::video, "long.mp4", QByteArray(65536 * 40, 'v'))}});
  QFuture<bool> g = WebRTCService::sendMemo(*video);
  ASSERT_TRUE(QTest::qWaitFor([c] { return c->binaries.size() >= 2; }, 5000));
  openChannel(QStringLiteral("late"));
  ASSERT_TRUE(QTest::qWaitFor([&g] { return g.isFinished(); }, 5000));
  // The send ends with std::runtime_error, and no text sent during it is a media-end.
  EXPECT_THROW(g.waitForFinished(), std::runtime_error);
  for (const QString& t : c->texts) EXPECT_NE(parsed(t)["type"].toString(), QStringLiteral("media-end"));
}

}  // namespace
