// test-main: core
// test-netns
// The app's WebRTC service and our test page in headless Chromium, through the app-server
// stand-in's signaling, inside a network namespace of the test's own.
#include "core/webrtc/webrtc_service.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include "core/server/api_config.h"
#include "core/store/boxwell_service.h"
#include "core/store/path_service.h"
#include "core/webrtc/webrtc_protocol.h"
#include "support/app_server/signed_in_user.h"
#include "support/web_peer/browser_page.h"

namespace {

// Waits for the given state, 30 s by default.
bool waitForState(WebRTCState state, int ms = 30000) {
  return QTest::qWaitFor([state] { return WebRTCService::stateNotifier().value() == state; }, ms);
}

// A fresh generator seeded with 7 on each call makes the bytes for a given size the same every
// run.
QByteArray randomBytes(qint64 size) {
  QByteArray bytes(size, Qt::Uninitialized);
  QRandomGenerator gen(7);
  for (qint64 i = 0; i < size; ++i) bytes[i] = char(gen.generate() & 0xff);
  return bytes;
}

// Writes the file under base in the folder PathService assigns to kind. Returns the relative
// folder/name path that memos store, not the absolute one.
QString writeMedia(const QString& base, MediaKind kind, const QString& name, const QByteArray& bytes) {
  const QString folder = base + QLatin1Char('/') + PathService::folderOf(kind);
  QDir().mkpath(folder);
  QFile f(folder + QLatin1Char('/') + name);
  EXPECT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
  return PathService::folderOf(kind) + QLatin1Char('/') + name;
}

QString sha256(const QByteArray& bytes) { return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()); }

class WebPeerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WebRTCService::resetForTest();
    ASSERT_TRUE(user.setUp());
    // No STUN server is reachable from the namespace; host candidates pair directly.
    ApiConfig::setStunServers({QStringLiteral("stun:10.77.0.1:3478"), QStringLiteral("stun:10.77.0.2:3478")});
    // received counts memo-received callbacks from the service.
    WebRTCService::setOnMemoReceived([this] { ++received; });
  }
  void TearDown() override { WebRTCService::resetForTest(); }

  // Entries of extra are merged into the start command and replace same-named keys. That is how a
  // case swaps in its own challenge token or skips verification.
  void startPage(BrowserPage& page, const QJsonObject& extra = {}) {
    ASSERT_TRUE(page.start()) << page.errors().toStdString();
    QJsonObject cmd{{"cmd", "start"}, {"signalingUrl", ApiConfig::signalingWsUrl()}, {"token", user.pageToken()}};
    for (auto it = extra.begin(); it != extra.end(); ++it) cmd.insert(it.key(), it.value());
    page.command(cmd);
    ASSERT_FALSE(page.waitForEvent(QStringLiteral("registered")).isEmpty()) << page.errors().toStdString();
  }

  // Waits until the page and the app have verified each other.
  void expectMutualVerification(BrowserPage& page) {
    ASSERT_FALSE(page.waitFor([](const QJsonObject& e) {
                       return e["event"] == "verified" && e["action"] == "response";
                     }).isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([] {
      for (const WebPeer& p : WebRTCService::peersNotifier().value()) {
        if (WebRTCService::isVerifiedForTest(p.clientId)) return true;
      }
      return false;
    }, 10000));
  }

  SignedInUser user;
  int received = 0;
};

// Runs twice with a reset each time. In one run the app reaches noDevices before the page starts,
// in the other the page registers before the app connects. Both must reach connected over a
// channel with the same label.
TEST_F(WebPeerTest, AppAndPageOpenAVerifiedChannelInEitherJoinOrder) {
  for (const bool appFirst : {true, false}) {
    SCOPED_TRACE(appFirst ? "app first" : "page first");
    WebRTCService::resetForTest();
    BrowserPage page;
    if (appFirst) {
      WebRTCService::connect();
      ASSERT_TRUE(waitForState(WebRTCState::noDevices));
      startPage(page);
    } else {
      startPage(page);
      WebRTCService::connect();
    }
    ASSERT_TRUE(waitForState(WebRTCState::connected)) << page.errors().toStdString();
    const QJsonObject open = page.waitForEvent(QStringLiteral("channel-open"));
    EXPECT_EQ(open["label"].toString(), QStringLiteral("tavio"));
    expectMutualVerification(page);
    // The app answered only the page's challenge: it sent no challenge of its own.
    for (const QJsonObject& e : page.events()) {
      EXPECT_FALSE(e["event"] == "text" && e["type"] == "verify" && e["action"] == "challenge");
    }
    // After the reset exactly one peer is listed, so nothing is carried over from the first run.
    EXPECT_EQ(WebRTCService::peersNotifier().value().size(), 1);
  }
}

TEST_F(WebPeerTest, MemosAndMediaTravelBothWaysByteForByte) {
  BrowserPage page;
  WebRTCService::connect();
  ASSERT_TRUE(waitForState(WebRTCState::noDevices));
  startPage(page);
  ASSERT_TRUE(waitForState(WebRTCState::connected));
  expectMutualVerification(page);

  // App to page: a picture and a 20 MB video.
  const QByteArray picture = randomBytes(150000);
  // 20 * 1024 * 1024 = 20,971,520 bytes.
  const QByteArray video = randomBytes(20 * 1024 * 1024);
  const DateTime t = DateTime::local(2026, 3, 1, 9, 15);
  const MemoPtr memo = Memo::create(QStringLiteral("memo-1"), QStringLiteral("to the page"), DateTime::local(2026, 3, 1), t, t,
                                    {.imagePaths = {writeMedia(user.dataFolder(), MediaKind::image, "p.png", picture)},
                                     .videoPaths = {writeMedia(user.dataFolder(), MediaKind::video, "v.mp4", video)}});
  QFuture<bool> sent = WebRTCService::sendMemo(*memo);
  // Up to 120 s is allowed for the whole send before its result is read.
  ASSERT_TRUE(QTest::qWaitFor([&sent] { return sent.isFinished(); }, 120000));
  EXPECT_TRUE(sent.result());
  const QJsonObject got = page.waitForEvent(QStringLiteral("memo"));
  EXPECT_EQ(got["memo"].toObject()["content"].toString(), QStringLiteral("to the page"));
  EXPECT_EQ(got["memo"].toObject()["mediaFiles"].toArray().size(), 2);
  const QJsonObject file1 = page.waitForEvent(QStringLiteral("file"), 60000);
  const QJsonObject file2 = page.waitForEvent(QStringLiteral("file"), 60000);
  // File ids combine the memo id, the media kind and the index across the memo's media list, so
  // the video after one image gets index 1.
  EXPECT_EQ(file1["fileId"].toString(), QStringLiteral("memo-1-image-0"));
  EXPECT_EQ(file1["mimeType"].toString(), QStringLiteral("image/png"));
  EXPECT_EQ(file1["sha256"].toString(), sha256(picture));
  EXPECT_EQ(file2["fileId"].toString(), QStringLiteral("memo-1-video-1"));
  EXPECT_EQ(file2["size"].toInteger(), video.size());
  // 320 × 65,536 equals the video's 20,971,520 bytes.
  EXPECT_EQ(file2["chunks"].toInteger(), 320);
  EXPECT_EQ(file2["sha256"].toString(), sha256(video));

  // Page to app: a memo with a picture, stored with its file attached.
  const QByteArray photo = randomBytes(200000);
  QTemporaryDir pageFiles;
  const QString photoPath = pageFiles.path() + QStringLiteral("/page-photo.jpg");
  QFile pf(photoPath);
  ASSERT_TRUE(pf.open(QIODevice::WriteOnly));
  pf.write(photo);
  pf.close();
  // The page names its file "../../photo.jpg", yet the stored path is memo_images/photo.jpg. The
  // directory parts of a sent name do not decide where the file is stored.
  page.command(QJsonObject{{"cmd", "sendMemo"},
                           {"memo", QJsonObject{{"id", "from-page"}, {"content", "from the page"}, {"timestamp", "2026-03-02T10:00:00"}}},
                           {"files", QJsonArray{QJsonObject{{"path", photoPath}, {"fileId", "f1"}, {"fileName", "../../photo.jpg"}, {"mimeType", "image/jpeg"}}}}});
  ASSERT_TRUE(QTest::qWaitFor([] {
    const MemoPtr m = BoxwellService::getMemoById(QStringLiteral("from-page"));
    return m && !m->imagePaths.isEmpty();
  }, 30000));
  const MemoPtr stored = BoxwellService::getMemoById(QStringLiteral("from-page"));
  EXPECT_EQ(stored->content, QStringLiteral("from the page"));
  EXPECT_EQ(stored->imagePaths, QStringList{QStringLiteral("memo_images/photo.jpg")});
  QFile storedFile(PathService::resolveMedia(MediaKind::image, stored->imagePaths[0]));
  ASSERT_TRUE(storedFile.open(QIODevice::ReadOnly));
  EXPECT_EQ(storedFile.readAll(), photo);
  EXPECT_GE(received, 2);  // the memo, then its file
}

// Three pages start without valid proof. A token for another account or a forged one must get the
// channel closed, while skipping verification leaves it open. In every case the page's memo is not
// stored, the app's own sendMemo returns false, and the page sees no verified or memo event.
TEST_F(WebPeerTest, APageOfAnotherAccountOrWithoutProofGetsNothingAndIsNotHeard) {
  struct Case {
    const char* name;
    QJsonObject start;
    bool closed;
  };
  const Case cases[] = {
      {"another account", QJsonObject{{"challengeToken", user.pageToken({{"sub", "someone-else"}})}}, true},
      {"forged token", QJsonObject{{"challengeToken", user.google.mintForgedIdToken()}}, true},
      {"no proof at all", QJsonObject{{"skipVerify", true}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WebRTCService::resetForTest();
    BrowserPage page;
    WebRTCService::connect();
    ASSERT_TRUE(waitForState(WebRTCState::noDevices));
    startPage(page, c.start);
    ASSERT_FALSE(page.waitForEvent(QStringLiteral("channel-open")).isEmpty());
    if (c.closed) EXPECT_FALSE(page.waitForEvent(QStringLiteral("channel-closed"), 15000).isEmpty());
    page.command(QJsonObject{{"cmd", "sendMemo"}, {"memo", QJsonObject{{"id", QString::fromLatin1(c.name)}, {"content", "x"}}}, {"files", QJsonArray{}}});
    // Waiting for the page to finish sending, then 500 ms more, gives the app time to have stored
    // the memo had it accepted it.
    page.waitFor([](const QJsonObject& e) { return e["event"] == "done" && e["cmd"] == "sendMemo"; });
    QTest::qWait(500);
    EXPECT_EQ(BoxwellService::getMemoById(QString::fromLatin1(c.name)), nullptr);
    // Nothing of the app reached the page: no verify answer, no memo.
    const DateTime t = DateTime::local(2026, 3, 1, 9);
    // result() blocks until the send finishes.
    EXPECT_FALSE(WebRTCService::sendMemo(*Memo::create(QStringLiteral("m"), QStringLiteral("secret"), t, t, t)).result());
    for (const QJsonObject& e : page.events()) {
      EXPECT_FALSE(e["event"] == "verified") << c.name;
      EXPECT_FALSE(e["event"] == "memo") << c.name;
    }
  }
}

}  // namespace
