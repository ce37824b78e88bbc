#pragma once

#include <QFuture>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <functional>

#include "core/base/observable.h"
#include "core/memos/memo.h"
#include "core/webrtc/rtc_peer_connection.h"

enum class WebRTCState { disconnected, connecting, connected, noDevices, failed };

// One web client the signaling server announced.
struct WebPeer {
  QString clientId;
  bool operator==(const WebPeer&) const = default;
};

// "Send to Web": the signaling connection to the app server under the user's Google ID token,
// one WebRTC peer connection with one data channel per web page of the same user, and the
// protocol on those channels (verification, memos and media both ways). Static members only;
// everything runs on the UI thread.
class WebRTCService {
 public:
  static constexpr int kIceTimeoutMs = 30000;
  // Delays before reconnect attempts 1, 2, 3, 4 and every later one.
  static constexpr int kReconnectDelaysMs[] = {1000, 2000, 5000, 10000, 30000};

  static Observable<WebRTCState>& stateNotifier();
  // Every publication notifies, even of an equal list.
  static Observable<QList<WebPeer>>& peersNotifier();

  // Proves the user with a Google ID token (no token: `failed`) and opens the signaling
  // connection; failures end in stateNotifier. Cancels a pending reconnect.
  static QFuture<void> connect();
  // Closes the signaling connection and every peer connection; `disconnected`.
  static void disconnect();

  // Sends the memo and then its files to every verified page whose channel is open. Completes
  // with true when at least one page's channel took the memo; false at once for a secured memo
  // (WebRTCProtocol::canSendToWeb), without a verified open channel, or when the memo's JSON is
  // larger than every such channel accepts. A file that cannot be read or a change of the
  // connections while pieces are under way fails the future; files not yet sent are not sent.
  static QFuture<bool> sendMemo(const Memo& memo);

  // Called after a memo or file received from a web page was stored. Nothing at first.
  static void setOnMemoReceived(std::function<void()> callback);
  static const std::function<void()>& onMemoReceived();

  // --- test seams ---
  // The WebRTC stack (webrtcbin unless replaced).
  static void setPeerConnectionFactoryForTest(RtcPeerConnectionFactory factory);
  // A signaling message as if the server had sent it.
  static void handleSignalingMessageForTest(const QJsonObject& message);
  // Every signaling message this side sent since the last call (also those dropped for want
  // of a socket), oldest first.
  static QList<QJsonObject> takeSentSignalingForTest();
  // The connection of a client, or null.
  static RtcPeerConnection* connectionForTest(const QString& clientId);
  static bool isVerifiedForTest(const QString& clientId);
  // The delay of the pending reconnect (-1: none), and running it now.
  static int pendingReconnectDelayForTest();
  static void fireReconnectForTest();
  static bool iceTimerActiveForTest();
  static void fireIceTimerForTest();
  static void setOwnClientIdForTest(const QString& id);
  static void resetForTest();
};
