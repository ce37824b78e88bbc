#pragma once

#include <QFuture>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

class QWebSocket;

// The JSON client of the app server's signaling WebSocket. Every frame is one JSON object as
// text. The ID token is sent only over wss (plain ws only to this machine) and never logged.
// UI thread only.
class SignalingClient : public QObject {
  Q_OBJECT
 public:
  // A frame larger than this is refused by the socket.
  static constexpr qint64 kMaxFrameBytes = 1024 * 1024;
  // Opening a socket that does not complete its handshake in this time fails.
  static constexpr int kOpenTimeoutMs = 15000;

  explicit SignalingClient(QObject* parent = nullptr);
  ~SignalingClient() override;

  // Closes the current socket silently, opens one to `url` and sends "register" with `token`
  // and "platform" "windows". Completes once the socket is open, or once opening failed (then
  // onError("WebSocket 연결 실패") was called).
  QFuture<void> connect(const QString& url, const QString& token);
  // Sends the message when a socket is open; otherwise drops it without a report.
  void send(const QJsonObject& message);
  // Closes the socket, if any, without reporting its end.
  void disconnect();
  bool isOpen() const;

  // Each decoded frame except "ping" (answered with "pong" here).
  std::function<void(const QJsonObject&)> onMessage;
  std::function<void(const QString&)> onError;
  std::function<void()> onDisconnected;

 private:
  void forget(QWebSocket* socket);

  QPointer<QWebSocket> socket_;
  QPointer<QWebSocket> opening_;          // a socket whose handshake is under way
  std::function<void()> settleOpening_;  // completes the connect() that opened it
  bool intentionalDisconnect_ = false;
};
