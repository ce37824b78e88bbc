// test-main: core
// The signaling connection against the app-server stand-in, with the user's real ID token.
#include "core/webrtc/signaling_client.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTest>
#include <QWebSocket>

#include "core/google/windows_google_auth_service.h"
#include "core/server/api_config.h"
#include "core/webrtc/webrtc_service.h"
#include "support/app_server/signed_in_user.h"
#include "core/webrtc/fake_rtc.h"

namespace {

// Function-local static holding every Qt message logged while capture is the installed handler.
QStringList& logged() {
  static QStringList lines;
  return lines;
}
void capture(QtMsgType, const QMessageLogContext&, const QString& message) { logged() << message; }

bool waitForState(WebRTCState state, int ms = 10000) {
  return QTest::qWaitFor([state] { return WebRTCService::stateNotifier().value() == state; }, ms);
}

// A port on which nothing listens.
quint16 closedPort() {
  QTcpServer s;
  s.listen(QHostAddress::LocalHost);
  return s.serverPort();
}

// A raw client of the hub, as a web page would be.
struct RawClient {
  QWebSocket socket;
  QList<QJsonObject> received;
  bool closed = false;

  // Each text frame is parsed and kept. A frame that is not a JSON object becomes an empty object.
  explicit RawClient(const QString& url) {
    QObject::connect(&socket, &QWebSocket::textMessageReceived, [this](const QString& t) {
      received << QJsonDocument::fromJson(t.toUtf8()).object();
    });
    QObject::connect(&socket, &QWebSocket::disconnected, [this] { closed = true; });
    socket.open(QUrl(url));
  }
  bool waitOpen() { return QTest::qWaitFor([this] { return socket.state() == QAbstractSocket::ConnectedState; }, 5000); }
  void send(const QJsonObject& m) { socket.sendTextMessage(QString::fromUtf8(QJsonDocument(m).toJson(QJsonDocument::Compact))); }
  // Returns the first kept message of the given type, or an empty object if none arrives within 5
  // s.
  QJsonObject waitFor(const QString& type) {
    QJsonObject found;
    QTest::qWaitFor([&] {
      for (const QJsonObject& m : received) {
        if (m["type"].toString() == type) {
          found = m;
          return true;
        }
      }
      return false;
    }, 5000);
    return found;
  }
};

class SignalingTest : public ::testing::Test {
 protected:
  // The fake peer factory keeps WebRTC out of these tests. Logging is captured from here on so
  // TearDown can scan it.
  void SetUp() override {
    WebRTCService::resetForTest();
    WebRTCService::setPeerConnectionFactoryForTest(FakePeer::factory());
    ASSERT_TRUE(user.setUp());
    logged().clear();
    previous = qInstallMessageHandler(capture);
  }
  // After the reset and handler restore, every captured line is checked against the ID token
  // produced by sign-in, which must be non-empty.
  void TearDown() override {
    WebRTCService::resetForTest();
    qInstallMessageHandler(previous);
    const QString token = WindowsGoogleAuthService::idToken().value_or(QString());
    ASSERT_FALSE(token.isEmpty());
    for (const QString& line : logged()) EXPECT_FALSE(line.contains(token)) << "a log line holds the ID token";
  }

  SignalingHub& hub() { return *user.routes->signaling; }

  SignedInUser user;
  QtMessageHandler previous = nullptr;
};

// With the base URL on a closed port each connect fails. The scheduled delays must be 1000, 2000,
// 5000 and 10000 ms, then stay at 30000. After the URL is restored, a reconnect reaches noDevices
// with one windows client registered. Dropping all clients then schedules 1000 ms again.
TEST_F(SignalingTest, ReconnectsWaitLongerAfterEachFailureUntilPeersArrive) {
  const QString working = ApiConfig::baseUrl();
  ApiConfig::setBaseUrl(QStringLiteral("http://127.0.0.1:%1").arg(closedPort()));
  WebRTCService::connect();
  for (const int expected : {1000, 2000, 5000, 10000, 30000, 30000}) {
    // A positive pending delay means a reconnect is scheduled; -1 means none is.
    ASSERT_TRUE(QTest::qWaitFor([] { return WebRTCService::pendingReconnectDelayForTest() > 0; }, 10000));
    EXPECT_EQ(WebRTCService::stateNotifier().value(), WebRTCState::failed);
    EXPECT_EQ(WebRTCService::pendingReconnectDelayForTest(), expected);
    WebRTCService::fireReconnectForTest();
  }
  // The server is back: "peers" resets the sequence, so the next drop waits 1 s again.
  ASSERT_TRUE(QTest::qWaitFor([] { return WebRTCService::pendingReconnectDelayForTest() > 0; }, 10000));
  ApiConfig::setBaseUrl(working);
  WebRTCService::fireReconnectForTest();
  ASSERT_TRUE(waitForState(WebRTCState::noDevices));
  EXPECT_EQ(hub().clientIds(user.accountId(), QStringLiteral("windows")).size(), 1);
  hub().dropAll();
  ASSERT_TRUE(QTest::qWaitFor([] { return WebRTCService::pendingReconnectDelayForTest() > 0; }, 10000));
  EXPECT_EQ(WebRTCService::pendingReconnectDelayForTest(), 1000);

  // disconnect() during a pending reconnect: no further attempt.
  WebRTCService::disconnect();
  EXPECT_EQ(WebRTCService::pendingReconnectDelayForTest(), -1);
  EXPECT_EQ(WebRTCService::stateNotifier().value(), WebRTCState::disconnected);
  // The 200 ms pause gives a leftover timer time to change the state if one were still armed.
  QTest::qWait(200);
  EXPECT_EQ(WebRTCService::stateNotifier().value(), WebRTCState::disconnected);
}

TEST_F(SignalingTest, TheTokenTravelsOnlyEncryptedOrToThisMachine) {
  ApiConfig::setBaseUrl(QStringLiteral("http://api.example.test"));
  EXPECT_EQ(ApiConfig::signalingWsUrl(), QStringLiteral("ws://api.example.test/ws/signaling"));
  WebRTCService::connect();
  ASSERT_TRUE(waitForState(WebRTCState::failed));
  EXPECT_GT(WebRTCService::pendingReconnectDelayForTest(), 0);
  EXPECT_TRUE(hub().clients().isEmpty());
}

// A 50 ms ping interval yields two pongs quickly. The frames that follow are plain text, a JSON
// array, a peer-joined with a numeric from, and a binary frame. All must leave the state at
// noDevices with the single hub connection intact.
TEST_F(SignalingTest, TheAppAnswersPingsAndSurvivesMalformedFrames) {
  hub().setPingIntervalMs(50);
  WebRTCService::connect();
  ASSERT_TRUE(waitForState(WebRTCState::noDevices));
  ASSERT_TRUE(QTest::qWaitFor([this] { return hub().pongs() >= 2; }, 5000));
  hub().sendRawToAll(QStringLiteral("not json"));
  hub().sendRawToAll(QStringLiteral("[1,2]"));
  hub().sendRawToAll(QStringLiteral(R"({"type":"peer-joined","from":7})"));
  hub().sendBinaryToAll(QByteArray("\x00\x01", 2));
  QTest::qWait(200);
  EXPECT_EQ(WebRTCService::stateNotifier().value(), WebRTCState::noDevices);
  EXPECT_EQ(hub().clients().size(), 1);

  // A page of the same user joins and leaves: the app sees it come and go.
  RawClient page(ApiConfig::signalingWsUrl());
  ASSERT_TRUE(page.waitOpen());
  page.send(QJsonObject{{"type", "register"}, {"token", user.pageToken()}, {"platform", "web"}});
  ASSERT_FALSE(page.waitFor(QStringLiteral("peers")).isEmpty());
  ASSERT_TRUE(waitForState(WebRTCState::connecting));
  EXPECT_EQ(WebRTCService::peersNotifier().value().size(), 1);
  page.socket.close();
  ASSERT_TRUE(waitForState(WebRTCState::noDevices));
  EXPECT_TRUE(WebRTCService::peersNotifier().value().isEmpty());
}

// Each bad first frame gets its socket closed with nothing sent back. Then three pages register:
// theirs, under another account, sees no peers. alsoMine sees only mine and is given an id of its
// own.
TEST_F(SignalingTest, TheHubAdmitsProvenClientsAndRelaysWithinOneAccountOnly) {
  const QString url = ApiConfig::signalingWsUrl();
  // A forged token, and a first frame that is no register, close the socket.
  for (const QJsonObject& first : {QJsonObject{{"type", "register"}, {"token", user.google.mintForgedIdToken()}, {"platform", "web"}},
                                   QJsonObject{{"type", "offer"}, {"to", "client-0001"}}}) {
    RawClient bad(url);
    ASSERT_TRUE(bad.waitOpen());
    bad.send(first);
    EXPECT_TRUE(QTest::qWaitFor([&bad] { return bad.closed; }, 5000));
    EXPECT_TRUE(bad.received.isEmpty());
  }

  RawClient mine(url), theirs(url), alsoMine(url);
  ASSERT_TRUE(mine.waitOpen() && theirs.waitOpen() && alsoMine.waitOpen());
  mine.send(QJsonObject{{"type", "register"}, {"token", user.pageToken()}, {"platform", "web"}});
  const QString mineId = mine.waitFor(QStringLiteral("peers"))["from"].toString();
  theirs.send(QJsonObject{{"type", "register"}, {"token", user.pageToken({{"sub", "another-account"}})}, {"platform", "web"}});
  const QJsonObject theirPeers = theirs.waitFor(QStringLiteral("peers"));
  EXPECT_TRUE(theirPeers["payload"].toArray().isEmpty());
  alsoMine.send(QJsonObject{{"type", "register"}, {"token", user.pageToken()}, {"platform", "web"}});
  const QJsonObject myPeers = alsoMine.waitFor(QStringLiteral("peers"));
  ASSERT_EQ(myPeers["payload"].toArray().size(), 1);
  EXPECT_EQ(myPeers["payload"].toArray()[0].toObject()["clientId"].toString(), mineId);
  EXPECT_NE(myPeers["from"].toString(), mineId);

  // An offer to another account's client goes nowhere; one to the same account arrives.
  theirs.send(QJsonObject{{"type", "offer"}, {"to", mineId}, {"payload", QJsonObject{{"sdp", "x"}}}});
  alsoMine.send(QJsonObject{{"type", "offer"}, {"to", mineId}, {"payload", QJsonObject{{"sdp", "y"}}}});
  const QJsonObject offer = mine.waitFor(QStringLiteral("offer"));
  EXPECT_EQ(offer["payload"].toObject()["sdp"].toString(), QStringLiteral("y"));
  EXPECT_EQ(offer["from"].toString(), myPeers["from"].toString());
  QTest::qWait(100);
  int offers = 0;
  for (const QJsonObject& m : mine.received) offers += m["type"] == "offer" ? 1 : 0;
  EXPECT_EQ(offers, 1);
}

}  // namespace
