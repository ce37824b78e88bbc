// test-main: core
// test-netns
#include "core/webrtc/gst_peer_connection.h"

#include <gtest/gtest.h>

#include <QTest>

#include "support/future_wait.h"

namespace {

// Two webrtcbin connections in one process, wired to each other directly.
TEST(GstPeerConnection, TwoConnectionsOpenADataChannelAndCarryTextAndBytes) {
  // Both connections get no ICE servers. Each candidate one side gathers is handed straight to the
  // other, taking the place of a signaling server.
  GstPeerConnection a({});
  GstPeerConnection b({});
  QObject::connect(&a, &RtcPeerConnection::iceCandidate, &b, [&b](const RtcIceCandidate& c) { b.addIceCandidate(c); });
  QObject::connect(&b, &RtcPeerConnection::iceCandidate, &a, [&a](const RtcIceCandidate& c) { a.addIceCandidate(c); });
  RtcDataChannel* received = nullptr;
  QObject::connect(&b, &RtcPeerConnection::dataChannel, &b, [&received](RtcDataChannel* c) { received = c; });

  // The offering side creates the channel before the offer so the offer describes it. The
  // answering side learns of it only through the dataChannel signal.
  RtcDataChannel* channel = a.createDataChannel(QStringLiteral("tavio"));
  channel->start();
  QFuture<QString> offer = a.createOffer();
  ASSERT_TRUE(waitForFuture(offer));
  // Offer/answer order: a sets its offer locally, b applies it remotely and answers, b sets the
  // answer locally, and a applies it remotely.
  ASSERT_TRUE(waitForFuture(a.setLocalDescription(QStringLiteral("offer"), offer.result())));
  EXPECT_EQ(a.signalingState(), RtcSignalingState::haveLocalOffer);
  ASSERT_TRUE(waitForFuture(b.setRemoteDescription(QStringLiteral("offer"), offer.result())));
  QFuture<QString> answer = b.createAnswer();
  ASSERT_TRUE(waitForFuture(answer));
  ASSERT_TRUE(waitForFuture(b.setLocalDescription(QStringLiteral("answer"), answer.result())));
  ASSERT_TRUE(waitForFuture(a.setRemoteDescription(QStringLiteral("answer"), answer.result())));
  EXPECT_FALSE(a.remoteDescriptionSdp().isEmpty());

  // Up to 20 s for connection setup. Both the channel announced on b and the open state of a's
  // channel are required before sending.
  ASSERT_TRUE(QTest::qWaitFor([&] { return received && channel->state() == RtcChannelState::open; }, 20000));
  EXPECT_EQ(received->label(), QStringLiteral("tavio"));
  QStringList texts;
  QByteArray bytes;
  QObject::connect(received, &RtcDataChannel::textReceived, [&texts](const QString& t) { texts << t; });
  QObject::connect(received, &RtcDataChannel::binaryReceived, [&bytes](const QByteArray& b) { bytes += b; });
  // The receiving channel's handlers are attached before start() is called on it.
  received->start();
  ASSERT_TRUE(channel->sendText(QStringLiteral("hello")));
  // 65,536 bytes of i*7 truncated to a byte form a pattern checked exactly after transfer. bytes
  // is appended to, so reassembly from several deliveries is compared as a whole.
  QByteArray piece(65536, '\0');
  for (int i = 0; i < piece.size(); ++i) piece[i] = char(i * 7);
  ASSERT_TRUE(channel->sendBinary(piece));
  ASSERT_TRUE(QTest::qWaitFor([&] { return bytes.size() == piece.size(); }, 10000));
  EXPECT_EQ(texts, QStringList{QStringLiteral("hello")});
  EXPECT_EQ(bytes, piece);
  EXPECT_GE(channel->maxMessageSize(), 65536);

  ASSERT_TRUE(waitForFuture(a.close()));
  ASSERT_TRUE(waitForFuture(b.close()));
}

}  // namespace
