// test-main: core
#include "core/webrtc/webrtc_service.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QTest>

#include "core/server/api_config.h"
#include "core/webrtc/webrtc_protocol.h"
#include "fake_rtc.h"

namespace {

// The payload is added only when one is given. This lets a test send a "peers" frame with no
// payload at all.
QJsonObject frame(const QString& type, const QString& from, const QJsonValue& payload = QJsonValue::Undefined) {
  QJsonObject o{{QStringLiteral("type"), type}, {QStringLiteral("from"), from}};
  if (!payload.isUndefined()) o.insert(QStringLiteral("payload"), payload);
  return o;
}

// Builds the server's peer list, addressed from our own id, with each entry a web client.
QJsonObject peers(const QString& own, const QStringList& ids) {
  QJsonArray list;
  for (const QString& id : ids) list.append(QJsonObject{{QStringLiteral("clientId"), id}, {QStringLiteral("platform"), QStringLiteral("web")}});
  return frame(QStringLiteral("peers"), own, list);
}

QJsonObject offer(const QString& from) {
  return frame(QStringLiteral("offer"), from, QJsonObject{{QStringLiteral("sdp"), QStringLiteral("remote-offer")}});
}

QJsonObject candidate(const QString& from, const QString& text) {
  return frame(QStringLiteral("ice-candidate"), from, QJsonObject{{QStringLiteral("candidate"), text}});
}

// Ten rounds of event processing let queued work from the last frame run before the test checks
// the results.
void settle() {
  for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
}

// Lists, in sending order, the types of the signaling messages addressed to one id.
QStringList typesTo(const QList<QJsonObject>& sent, const QString& to) {
  QStringList out;
  for (const QJsonObject& m : sent) {
    if (m.value(QStringLiteral("to")).toString() == to) out << m.value(QStringLiteral("type")).toString();
  }
  return out;
}

// Null when the service holds no connection for the id. The cast holds because the fake factory
// made the connection.
FakePeer* peerFor(const QString& id) { return static_cast<FakePeer*>(WebRTCService::connectionForTest(id)); }

class WebRTCServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WebRTCService::resetForTest();
    WebRTCService::setPeerConnectionFactoryForTest(FakePeer::factory());
    // Two servers are configured, so each peer's iceServers list can be checked for both.
    ApiConfig::setStunServers({QStringLiteral("stun:stun.example.test:3478"), QStringLiteral("stun:stun2.example.test:3478")});
  }
  // settle runs last so that deferred deletions from the reset happen before the next test.
  void TearDown() override {
    WebRTCService::resetForTest();
    ApiConfig::resetForTest();
    settle();
  }
  void send(const QJsonObject& m) {
    WebRTCService::handleSignalingMessageForTest(m);
    settle();
  }
};

TEST(WebRTCProtocol, OnlyMemosWithoutSecuredPartsMayLeave) {
  const DateTime t = DateTime::local(2026, 3, 1, 9);
  MemoPtr m = Memo::create(QStringLiteral("m1"), QStringLiteral("text"), t, t, t);
  // A memo with any encryptedSegments or securedMediaIndices may not be sent to the web.
  EXPECT_TRUE(WebRTCProtocol::canSendToWeb(*m));
  m->encryptedSegments = {QStringLiteral("iv:ct")};
  EXPECT_FALSE(WebRTCProtocol::canSendToWeb(*m));
  m->encryptedSegments.clear();
  m->securedMediaIndices = {QStringLiteral("img:0")};
  EXPECT_FALSE(WebRTCProtocol::canSendToWeb(*m));
  // A secured memo is refused before anything else is looked at.
  EXPECT_FALSE(WebRTCService::sendMemo(*m).result());
}

TEST_F(WebRTCServiceTest, PeersOpenOneOfferedChannelEachWithTheConfiguredStunServers) {
  int publications = 0;
  QObject listener;
  QObject::connect(&WebRTCService::peersNotifier(), &ObservableBase::changed, &listener, [&publications] { ++publications; });
  // Each listed peer gets exactly one offer and a connection holding a data channel labelled
  // "tavio" with both STUN servers. The ICE timer starts.
  send(peers(QStringLiteral("me"), {QStringLiteral("w1"), QStringLiteral("w2")}));
  const QList<QJsonObject> sent = WebRTCService::takeSentSignalingForTest();
  for (const QString& id : {QStringLiteral("w1"), QStringLiteral("w2")}) {
    EXPECT_EQ(typesTo(sent, id), QStringList{QStringLiteral("offer")}) << id.toStdString();
    ASSERT_NE(peerFor(id), nullptr);
    ASSERT_NE(peerFor(id)->channel, nullptr);
    EXPECT_EQ(peerFor(id)->channel->label(), QStringLiteral("tavio"));
    EXPECT_EQ(peerFor(id)->iceServers.size(), 2);
  }
  EXPECT_EQ(WebRTCService::peersNotifier().value().size(), 2);
  EXPECT_GE(publications, 1);
  EXPECT_TRUE(WebRTCService::iceTimerActiveForTest());

  // An empty list: no devices, and the list is published again even when it was empty.
  send(peers(QStringLiteral("me"), {}));
  EXPECT_EQ(WebRTCService::stateNotifier().value(), WebRTCState::noDevices);
  EXPECT_TRUE(WebRTCService::peersNotifier().value().isEmpty());
  const int before = publications;
  // A peers frame with no payload counts as an empty list and publishes again. An object payload,
  // by contrast, is dropped as malformed.
  send(frame(QStringLiteral("peers"), QStringLiteral("me")));
  EXPECT_EQ(publications, before + 1);
}

TEST_F(WebRTCServiceTest, GlareKeepsTheOfferOfTheSideWithTheGreaterId) {
  struct Case {
    const char* own;  // nullptr: the server has not named us yet
    bool localOfferPending;
    bool answered;
  } cases[] = {
      {"m", true, false},    // "m" > "b": our offer stands, theirs is ignored
      {"a", true, true},     // "a" < "b": we give way, close our offer and answer
      {nullptr, true, true}, // no own id: we always give way
      {"m", false, true},    // nothing pending: just answer
  };
  for (const Case& c : cases) {
    WebRTCService::resetForTest();
    WebRTCService::setPeerConnectionFactoryForTest(FakePeer::factory());
    if (c.localOfferPending) {
      // The peers frame makes us offer to "b" and names us "x". setOwnClientIdForTest then
      // overrides that id for the case.
      send(peers(QStringLiteral("x"), {QStringLiteral("b")}));  // we offer to "b"
    }
    if (c.own) {
      WebRTCService::setOwnClientIdForTest(QString::fromLatin1(c.own));
    } else {
      WebRTCService::setOwnClientIdForTest(QString());
    }
    // QPointer becomes null if our pending connection is deleted. This lets the check accept
    // either deletion or closing.
    QPointer<FakePeer> ours = peerFor(QStringLiteral("b"));
    WebRTCService::takeSentSignalingForTest();
    send(offer(QStringLiteral("b")));
    const QStringList replies = typesTo(WebRTCService::takeSentSignalingForTest(), QStringLiteral("b"));
    EXPECT_EQ(replies.contains(QStringLiteral("answer")), c.answered) << (c.own ? c.own : "none") << " " << c.localOfferPending;
    if (c.localOfferPending) {
      // Giving way lets our pending connection go; keeping the offer keeps it.
      EXPECT_EQ(peerFor(QStringLiteral("b")) == ours.data(), !c.answered);
      EXPECT_EQ(!ours || ours->closed, c.answered);
    }
    if (c.answered) EXPECT_EQ(peerFor(QStringLiteral("b"))->remote, QStringLiteral("remote-offer"));
  }
}

TEST_F(WebRTCServiceTest, CandidatesThatOvertakeTheirDescriptionAreAddedInArrivalOrder) {
  // Two before the offer exists, one bare line among them; two after the connection exists but
  // before its remote description is set; one refused by the stack, which is skipped.
  const QString json1 = QString::fromUtf8(QJsonDocument(QJsonObject{{"candidate", "candidate:1 1 udp 1 10.0.0.1 1 typ host"}, {"sdpMid", "data"}, {"sdpMLineIndex", 2}}).toJson(QJsonDocument::Compact));
  send(candidate(QStringLiteral("w"), json1));
  send(candidate(QStringLiteral("w"), QStringLiteral("candidate:2 1 udp 1 10.0.0.2 2 typ host")));
  send(candidate(QStringLiteral("w"), QStringLiteral("{not json")));
  send(candidate(QStringLiteral("w"), QString()));

  // The offer arrives; its remote description completes only when the stack says so.
  FakePeer::made().clear();
  // Wraps the default factory so the remote description stays pending until completeRemote is
  // called. That keeps the window open in which candidates arrive early.
  WebRTCService::setPeerConnectionFactoryForTest([](const QStringList& s) {
    auto p = FakePeer::factory()(s);
    static_cast<FakePeer*>(p.get())->autoCompleteRemote = false;
    return p;
  });
  send(offer(QStringLiteral("w")));
  FakePeer* pc = peerFor(QStringLiteral("w"));
  ASSERT_NE(pc, nullptr);
  send(candidate(QStringLiteral("w"), QStringLiteral("candidate:3 1 udp 1 10.0.0.3 3 typ host")));
  send(candidate(QStringLiteral("w"), QStringLiteral("refused")));
  send(candidate(QStringLiteral("w"), QStringLiteral("candidate:4 1 udp 1 10.0.0.4 4 typ host")));
  // Candidates that arrived before the remote description is complete are held rather than added.
  EXPECT_TRUE(pc->added.isEmpty());

  pc->completeRemote();
  settle();
  const QList<RtcIceCandidate> expected = {
      {QStringLiteral("candidate:1 1 udp 1 10.0.0.1 1 typ host"), QStringLiteral("data"), 2},
      {QStringLiteral("candidate:2 1 udp 1 10.0.0.2 2 typ host"), QStringLiteral("0"), 0},
      {QStringLiteral("candidate:3 1 udp 1 10.0.0.3 3 typ host"), QStringLiteral("0"), 0},
      {QStringLiteral("candidate:4 1 udp 1 10.0.0.4 4 typ host"), QStringLiteral("0"), 0},
  };
  // Once the description completes, the held candidates go in by arrival. The one the stack
  // refused is skipped, and exactly one answer goes to "w".
  EXPECT_EQ(pc->added, expected);
  EXPECT_EQ(typesTo(WebRTCService::takeSentSignalingForTest(), QStringLiteral("w")), QStringList{QStringLiteral("answer")});

  // With the remote description set, a candidate goes straight in.
  send(candidate(QStringLiteral("w"), QStringLiteral("candidate:5 1 udp 1 10.0.0.5 5 typ host")));
  // The fifth candidate is added at once, with nothing queued.
  EXPECT_EQ(pc->added.size(), 5);
}

TEST_F(WebRTCServiceTest, AnAnswerWithoutAPendingOfferIsIgnored) {
  send(offer(QStringLiteral("w")));  // we answered: stable, no local offer
  FakePeer* pc = peerFor(QStringLiteral("w"));
  send(frame(QStringLiteral("answer"), QStringLiteral("w"), QJsonObject{{QStringLiteral("sdp"), QStringLiteral("late-answer")}}));
  // We answered "w" ourselves, so an answer from it has no offer to match and does not touch the
  // remote description.
  EXPECT_EQ(pc->remote, QStringLiteral("remote-offer"));

  send(peers(QStringLiteral("me"), {QStringLiteral("v")}));
  send(frame(QStringLiteral("answer"), QStringLiteral("v"), QJsonObject{{QStringLiteral("sdp"), QStringLiteral("their-answer")}}));
  // We offered to "v", so its answer becomes the remote description.
  EXPECT_EQ(peerFor(QStringLiteral("v"))->remote, QStringLiteral("their-answer"));
}

TEST_F(WebRTCServiceTest, StateFollowsPeersChannelsAndTheIceTimeout) {
  send(peers(QStringLiteral("me"), {}));
  EXPECT_EQ(WebRTCService::stateNotifier().value(), WebRTCState::noDevices);
  // A page joining moves the state from noDevices to connecting.
  send(frame(QStringLiteral("peer-joined"), QStringLiteral("w")));
  EXPECT_EQ(WebRTCService::stateNotifier().value(), WebRTCState::connecting);

  send(offer(QStringLiteral("w")));
  ASSERT_TRUE(WebRTCService::iceTimerActiveForTest());
  // The ICE timeout marks the state failed, but the connection is kept.
  WebRTCService::fireIceTimerForTest();
  EXPECT_EQ(WebRTCService::stateNotifier().value(), WebRTCState::failed);

  // A channel that opens later still connects.
  FakeChannel* channel = peerFor(QStringLiteral("w"))->announceChannel();
  settle();
  channel->setState(RtcChannelState::open);
  EXPECT_EQ(WebRTCService::stateNotifier().value(), WebRTCState::connected);
  EXPECT_FALSE(WebRTCService::iceTimerActiveForTest());

  // The last peer leaving: no devices, even though its channel was open.
  send(frame(QStringLiteral("peer-left"), QStringLiteral("w")));
  EXPECT_EQ(WebRTCService::stateNotifier().value(), WebRTCState::noDevices);
  EXPECT_EQ(WebRTCService::connectionForTest(QStringLiteral("w")), nullptr);
}

TEST_F(WebRTCServiceTest, MalformedFramesAreDroppedWhole) {
  // Each frame has one wrongly typed field or an unknown type. One bad entry is enough to drop a
  // whole peers list. After all of them the state is still disconnected, no connection exists and
  // nothing has been sent.
  const QList<QJsonObject> bad = {
      QJsonObject{{"type", "peers"}, {"from", 5}, {"payload", QJsonArray{}}},
      QJsonObject{{"type", "peers"}, {"from", "me"}, {"payload", QJsonObject{}}},
      QJsonObject{{"type", "peers"}, {"from", "me"}, {"payload", QJsonArray{QJsonObject{{"clientId", 1}}}}},
      QJsonObject{{"type", "offer"}, {"from", "w"}, {"payload", "sdp"}},
      QJsonObject{{"type", "offer"}, {"from", "w"}, {"payload", QJsonObject{{"sdp", 3}}}},
      QJsonObject{{"type", 7}, {"from", "w"}},
      QJsonObject{{"type", "something-else"}, {"from", "w"}},
  };
  for (const QJsonObject& m : bad) send(m);
  EXPECT_EQ(WebRTCService::stateNotifier().value(), WebRTCState::disconnected);
  EXPECT_EQ(WebRTCService::connectionForTest(QStringLiteral("w")), nullptr);
  EXPECT_TRUE(WebRTCService::takeSentSignalingForTest().isEmpty());
}

TEST_F(WebRTCServiceTest, DisconnectClosesEveryConnectionAndForgetsThePeers) {
  send(peers(QStringLiteral("me"), {QStringLiteral("w1"), QStringLiteral("w2")}));
  QList<QPointer<FakePeer>> made = {peerFor(QStringLiteral("w1")), peerFor(QStringLiteral("w2"))};
  // Disconnecting closes or deletes both connections, empties the published peer list, sets the
  // state to disconnected and stops the ICE timer.
  WebRTCService::disconnect();
  for (const QPointer<FakePeer>& p : made) EXPECT_TRUE(!p || p->closed);
  EXPECT_EQ(WebRTCService::connectionForTest(QStringLiteral("w1")), nullptr);
  EXPECT_EQ(WebRTCService::stateNotifier().value(), WebRTCState::disconnected);
  EXPECT_TRUE(WebRTCService::peersNotifier().value().isEmpty());
  EXPECT_FALSE(WebRTCService::iceTimerActiveForTest());
}

}  // namespace
