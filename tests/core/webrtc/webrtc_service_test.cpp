#include "core/webrtc/webrtc_service.h"

#include <gtest/gtest.h>

#include "core/webrtc/webrtc_protocol.h"

namespace {

MemoPtr memo(QStringList segments, QStringList securedMedia) {
  const DateTime t = DateTime::local(2026, 3, 1, 9);
  MemoPtr m = Memo::create(QStringLiteral("m1"), QStringLiteral("text"), t, t, t);
  m->encryptedSegments = std::move(segments);
  m->securedMediaIndices = std::move(securedMedia);
  return m;
}

TEST(WebRTCProtocol, OnlyMemosWithoutSecuredPartsMayLeave) {
  EXPECT_TRUE(WebRTCProtocol::canSendToWeb(*memo({}, {})));
  EXPECT_FALSE(WebRTCProtocol::canSendToWeb(*memo({"iv:ct"}, {})));
  EXPECT_FALSE(WebRTCProtocol::canSendToWeb(*memo({}, {"img:0"})));
}

TEST(WebRTCService, NothingIsSentWhileNotConnected) {
  WebRTCService::resetForTest();
  QFuture<bool> sent = WebRTCService::sendMemo(*memo({}, {}));
  ASSERT_TRUE(sent.isFinished());
  EXPECT_FALSE(sent.result());
  EXPECT_FALSE(WebRTCService::sendMemo(*memo({"iv:ct"}, {})).result());
  // Without a Google session the connection attempt ends in `failed`.
  WebRTCService::connect();
  EXPECT_EQ(WebRTCService::stateNotifier().value(), WebRTCState::failed);
  WebRTCService::resetForTest();
}

}  // namespace
