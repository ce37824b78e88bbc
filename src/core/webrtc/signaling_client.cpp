/*
 * Keeps one signaling WebSocket at a time. connect() first drops any earlier socket, then opens a
 * new one under a one-shot timer, and finishes its future when the handshake succeeds or fails.
 * During the handshake the socket sits in opening_ and its finishing function in settleOpening_.
 * Once connected, the socket moves to socket_. The message and end handlers compare their socket
 * with socket_, so late events from a dropped socket are ignored. disconnect() sets
 * intentionalDisconnect_ so the end it causes goes unreported.
 */
#include "core/webrtc/signaling_client.h"

#include <QJsonDocument>
#include <QPromise>
#include <QTimer>
#include <QWebSocket>
#include <memory>
#include <utility>

#include "core/server/api_config.h"

namespace {
const QString kOpenFailed = QStringLiteral("WebSocket 연결 실패");
const QString kSocketError = QStringLiteral("WebSocket 오류");
}  // namespace

SignalingClient::SignalingClient(QObject* parent) : QObject(parent) {}

SignalingClient::~SignalingClient() { disconnect(); }

bool SignalingClient::isOpen() const { return socket_ && socket_->state() == QAbstractSocket::ConnectedState; }

void SignalingClient::send(const QJsonObject& message) {
  if (!isOpen()) return;
  socket_->sendTextMessage(QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
}

void SignalingClient::disconnect() {
  // Only a newly connected socket clears this flag, so onDisconnected stays silent until then.
  intentionalDisconnect_ = true;
  if (QWebSocket* socket = opening_) {
    opening_ = nullptr;
    forget(socket);
  }
  // Finishes a pending connect() future without calling onError, so whoever waits on it is not
  // left hanging. std::exchange empties the member before the call.
  if (settleOpening_) std::exchange(settleOpening_, nullptr)();
  if (QWebSocket* socket = socket_) {
    socket_ = nullptr;
    forget(socket);
  }
}

void SignalingClient::forget(QWebSocket* socket) {
  // Its end no longer concerns anybody: it is not the current socket any more.
  QObject::disconnect(socket, nullptr, this, nullptr);
  socket->abort();
  socket->deleteLater();
}

QFuture<void> SignalingClient::connect(const QString& url, const QString& token) {
  disconnect();
  auto promise = std::make_shared<QPromise<void>>();
  promise->start();
  QFuture<void> future = promise->future();

  const QUrl address(url);
  if (!ApiConfig::isSecureOrLoopback(address)) {
    // The token would travel in clear: no socket is opened.
    if (onError) onError(kOpenFailed);
    // The future completes normally; the failure is reported only through onError.
    promise->finish();
    return future;
  }

  auto* socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
  socket->setMaxAllowedIncomingFrameSize(kMaxFrameBytes);
  socket->setMaxAllowedIncomingMessageSize(kMaxFrameBytes);
  auto* openTimer = new QTimer(socket);
  openTimer->setSingleShot(true);
  // Shared by the handlers. It becomes true on success or on the first failure, so opening fails
  // at most once, and later errors or ends take the ordinary paths.
  auto opened = std::make_shared<bool>(false);
  // Both failOpen and disconnect() may reach this, so it checks before finishing.
  auto settle = [promise] {
    if (!promise->future().isFinished()) promise->finish();
  };

  auto failOpen = [this, socket, opened, settle] {
    if (*opened) return;
    *opened = true;  // reported once
    opening_ = nullptr;
    settleOpening_ = nullptr;
    QObject::disconnect(socket, nullptr, this, nullptr);
    socket->abort();
    socket->deleteLater();
    if (onError) onError(kOpenFailed);
    settle();
  };
  QObject::connect(openTimer, &QTimer::timeout, this, failOpen);
  QObject::connect(socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this, [this, socket, opened, failOpen](QAbstractSocket::SocketError) {
    if (!*opened) return failOpen();
    if (socket_ == socket && onError) onError(kSocketError);
  });
  QObject::connect(socket, &QWebSocket::connected, this, [this, socket, token, opened, openTimer, settle] {
    openTimer->stop();
    *opened = true;
    opening_ = nullptr;
    settleOpening_ = nullptr;
    socket_ = socket;
    intentionalDisconnect_ = false;
    send(QJsonObject{{QStringLiteral("type"), QStringLiteral("register")},
                     {QStringLiteral("token"), token},
                     {QStringLiteral("platform"), QStringLiteral("windows")}});
    settle();
  });
  QObject::connect(socket, &QWebSocket::textMessageReceived, this, [this, socket](const QString& text) {
    // Frames from a socket that is no longer current are dropped.
    if (socket_ != socket) return;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return;
    const QJsonObject message = doc.object();
    const QJsonValue type = message.value(QStringLiteral("type"));
    if (type.isString() && type.toString() == QLatin1String("ping")) {
      send(QJsonObject{{QStringLiteral("type"), QStringLiteral("pong")}});
      return;
    }
    if (onMessage) onMessage(message);
  });
  QObject::connect(socket, &QWebSocket::disconnected, this, [this, socket, opened, failOpen] {
    if (!*opened) return failOpen();
    if (socket_ != socket) return;
    socket_ = nullptr;
    // deleteLater, because the socket is still emitting this signal.
    socket->deleteLater();
    if (!intentionalDisconnect_ && onDisconnected) onDisconnected();
  });

  // Recorded before open() so that disconnect() can abort a handshake still under way.
  opening_ = socket;
  settleOpening_ = settle;
  openTimer->start(kOpenTimeoutMs);
  socket->open(address);
  return future;
}
