#pragma once

#include <QFuture>
#include <functional>

#include "core/memos/memo.h"
#include "core/base/observable.h"

enum class WebRTCState { disconnected, connecting, connected, noDevices, failed };

// The "Send to Web" transport: the signaling connection and the data channels to web pages.
// Until the signaling client is built, connecting ends in `failed` and nothing is sent.
class WebRTCService {
 public:
  static Observable<WebRTCState>& stateNotifier();

  // Sets the state to connecting, proves the user with a Google ID token (a failure sets the
  // state to failed) and opens the signaling connection.
  static QFuture<void> connect();

  // false at once when the memo may not leave (WebRTCProtocol::canSendToWeb) or the transport
  // is not connected; otherwise sends it to every open data channel and completes with true.
  static QFuture<bool> sendMemo(const Memo& memo);

  // Called after a memo or file received from a web page was stored. Nothing at first.
  static void setOnMemoReceived(std::function<void()> callback);
  static const std::function<void()>& onMemoReceived();

  static void resetForTest();
};
