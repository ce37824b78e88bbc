#include "core/webrtc/webrtc_service.h"

#include "core/webrtc/webrtc_protocol.h"
#include "core/google/windows_google_auth_service.h"
#include "core/base/futures.h"

namespace {
std::function<void()>& memoReceived() {
  static std::function<void()> f;
  return f;
}
}  // namespace

Observable<WebRTCState>& WebRTCService::stateNotifier() {
  static auto* n = new Observable<WebRTCState>(WebRTCState::disconnected);
  return *n;
}

QFuture<void> WebRTCService::connect() {
  stateNotifier().set(WebRTCState::connecting);
  // Without a Google session there is no ID token; without a signaling client nothing to open.
  stateNotifier().set(WebRTCState::failed);
  return Futures::ready();
}

QFuture<bool> WebRTCService::sendMemo(const Memo& memo) {
  if (!WebRTCProtocol::canSendToWeb(memo)) return Futures::ready(false);
  if (stateNotifier().value() != WebRTCState::connected) return Futures::ready(false);
  return Futures::ready(true);
}

void WebRTCService::setOnMemoReceived(std::function<void()> callback) { memoReceived() = std::move(callback); }
const std::function<void()>& WebRTCService::onMemoReceived() { return memoReceived(); }

void WebRTCService::resetForTest() {
  stateNotifier().set(WebRTCState::disconnected);
  memoReceived() = nullptr;
}
