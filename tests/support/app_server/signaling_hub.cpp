/*
 * Runs the signaling WebSocket endpoint for tests. accept takes each upgraded socket from the app
 * server, wraps it in a Client and gives it 10 s to register. onText checks the register frame's
 * token through the server asynchronously, then assigns an id, sends the new client its
 * same-account peers and tells those peers about it. Frames after that are counted or relayed.
 * onGone removes a client and announces peer-left. clients_ is the shared state every method
 * walks, and only entries with a non-empty id count as registered.
 */
#include "support/app_server/signaling_hub.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QWebSocket>

// One connection's state, held by clients_ through a raw pointer and deleted in onGone or the
// destructor. checking marks a token check in flight, and id stays empty until that check
// succeeds.
struct SignalingHub::Client {
  QWebSocket* socket = nullptr;
  QString id;  // empty until registered
  QString account;
  QString platform;
  bool checking = false;
  // Lives inside the Client, so deleting the Client also stops and destroys the deadline.
  QTimer registerDeadline;
};

SignalingHub::SignalingHub(AppServer& server) : server_(server) {
  // Every socket the server upgrades on kPath goes to accept, which takes it out of the
  // unique_ptr.
  server_.webSocket(QString::fromLatin1(kPath), [this](std::unique_ptr<QWebSocket> socket) { accept(std::move(socket)); });
  QObject::connect(&ping_, &QTimer::timeout, this, [this] {
    for (Client* c : clients_) {
      // Pings go only to registered clients; a client still waiting for its token check gets none.
      if (!c->id.isEmpty()) sendTo(c, QJsonObject{{QStringLiteral("type"), QStringLiteral("ping")}});
    }
  });
  // The default interval is 25 s. setPingIntervalMs restarts the timer with another interval.
  ping_.start(25000);
}

SignalingHub::~SignalingHub() {
  // clients_ is emptied first, and the hub's connections to each socket are cut before abort. The
  // disconnected signal that abort can raise therefore never reaches onGone for a Client deleted
  // here.
  for (Client* c : std::exchange(clients_, {})) {
    QObject::disconnect(c->socket, nullptr, this, nullptr);
    c->socket->abort();
    c->socket->deleteLater();
    delete c;
  }
}

void SignalingHub::setPingIntervalMs(int ms) { ping_.start(ms); }

QList<SignalingHub::ClientInfo> SignalingHub::clients() const {
  QList<ClientInfo> out;
  for (const Client* c : clients_) {
    // Unregistered clients are left out.
    if (!c->id.isEmpty()) out.append(ClientInfo{c->id, c->account, c->platform});
  }
  return out;
}

QStringList SignalingHub::clientIds(const QString& account, const QString& platform) const {
  QStringList out;
  for (const Client* c : clients_) {
    // An empty platform matches any platform, but the account must match exactly.
    if (!c->id.isEmpty() && c->account == account && (platform.isEmpty() || c->platform == platform)) out.append(c->id);
  }
  return out;
}

void SignalingHub::dropAll() {
  // Each aborted socket's disconnected signal leads to onGone through the connection made in
  // accept, so peers of registered clients hear peer-left.
  for (Client* c : clients_) c->socket->abort();
}

void SignalingHub::sendRawToAll(const QString& text) {
  for (Client* c : clients_) {
    // The text goes to registered clients only and is sent exactly as given, without JSON
    // encoding.
    if (!c->id.isEmpty()) c->socket->sendTextMessage(text);
  }
}

void SignalingHub::sendBinaryToAll(const QByteArray& bytes) {
  for (Client* c : clients_) {
    if (!c->id.isEmpty()) c->socket->sendBinaryMessage(bytes);
  }
}

void SignalingHub::sendTo(Client* client, const QJsonObject& message) {
  client->socket->sendTextMessage(QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
}

void SignalingHub::accept(std::unique_ptr<QWebSocket> owned) {
  auto* client = new Client;
  client->socket = owned.release();
  client->socket->setParent(this);
  // The socket itself refuses frames larger than 1 MiB.
  client->socket->setMaxAllowedIncomingMessageSize(1024 * 1024);
  clients_.append(client);
  client->registerDeadline.setSingleShot(true);
  // The socket is the context object, so this connection is dropped if the socket goes first. A
  // client that registered in time is left open.
  QObject::connect(&client->registerDeadline, &QTimer::timeout, client->socket, [client] {
    if (client->id.isEmpty()) client->socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("register first"));
  });
  client->registerDeadline.start(10000);
  QObject::connect(client->socket, &QWebSocket::textMessageReceived, this, [this, client](const QString& t) { onText(client, t); });
  QObject::connect(client->socket, &QWebSocket::disconnected, this, [this, client] { onGone(client); });
}

void SignalingHub::onText(Client* client, const QString& text) {
  const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
  const QJsonObject m = doc.object();
  const QString type = m.value(QStringLiteral("type")).toString();
  if (client->id.isEmpty()) {
    // Frames that arrive while a token check is pending are ignored without counting as refused,
    // so a second register cannot start a second check.
    if (client->checking) return;
    // Anything other than a JSON object of type register, malformed JSON included, counts as
    // refused and closes the socket.
    if (!doc.isObject() || type != QLatin1String("register")) {
      refused_ += 1;
      client->socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("register first"));
      return;
    }
    client->checking = true;
    const QString platform = m.value(QStringLiteral("platform")).toString();
    // Guards for the continuation: the socket or the hub may be gone by the time the check
    // finishes.
    QPointer<QWebSocket> alive(client->socket);
    QPointer<SignalingHub> self(this);
    server_.checkToken(m.value(QStringLiteral("token")).toString())
        .then(this, [self, alive, client, platform](QFuture<std::optional<AppServer::Account>> f) {
          // The contains test also covers a Client that onGone deleted while the check ran;
          // nothing is sent in that case.
          if (!self || !alive || !self->clients_.contains(client)) return;
          std::optional<AppServer::Account> account;
          // A check that ends in an exception is treated like a refused token.
          try {
            account = f.result();
          } catch (...) {
          }
          if (!account) {
            self->refused_ += 1;
            client->socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("invalid token"));
            return;
          }
          client->registerDeadline.stop();
          // Ids come from a hub-wide counter, zero-padded to at least four digits: the first is
          // client-0001 and the 12345th is client-12345.
          client->id = QStringLiteral("client-%1").arg(self->nextId_++, 4, 10, QLatin1Char('0'));
          client->account = account->sub;
          client->platform = platform;
          QJsonArray others;
          for (Client* c : self->clients_) {
            // Peers are the other registered clients of the same account; each of them also gets
            // peer-joined.
            if (c == client || c->id.isEmpty() || c->account != client->account) continue;
            others.append(QJsonObject{{QStringLiteral("clientId"), c->id}, {QStringLiteral("platform"), c->platform}});
            self->sendTo(c, QJsonObject{{QStringLiteral("type"), QStringLiteral("peer-joined")},
                                        {QStringLiteral("from"), client->id},
                                        {QStringLiteral("platform"), platform}});
          }
          // The new client always gets peers, with an empty payload array when it is alone.
          self->sendTo(client, QJsonObject{{QStringLiteral("type"), QStringLiteral("peers")},
                                           {QStringLiteral("from"), client->id},
                                           {QStringLiteral("payload"), others}});
        });
    return;
  }
  if (type == QLatin1String("pong")) {
    pongs_ += 1;
    return;
  }
  // Frames of any other type from a registered client are dropped silently.
  if (type != QLatin1String("offer") && type != QLatin1String("answer") && type != QLatin1String("ice-candidate")) return;
  const QString to = m.value(QStringLiteral("to")).toString();
  for (Client* c : clients_) {
    // The target must be registered under the sender's account. An unknown or cross-account target
    // drops the frame without adding to relayed.
    if (c->id == to && !to.isEmpty() && c->account == client->account) {
      relayed_ += 1;
      // Only payload is forwarded, and the hub sets from itself, so a sender cannot name another
      // client as the source.
      sendTo(c, QJsonObject{{QStringLiteral("type"), type},
                            {QStringLiteral("from"), client->id},
                            {QStringLiteral("payload"), m.value(QStringLiteral("payload"))}});
      return;
    }
  }
}

void SignalingHub::onGone(Client* client) {
  clients_.removeAll(client);
  // A client that never registered leaves without any announcement.
  if (!client->id.isEmpty()) {
    for (Client* c : clients_) {
      if (!c->id.isEmpty() && c->account == client->account) {
        sendTo(c, QJsonObject{{QStringLiteral("type"), QStringLiteral("peer-left")}, {QStringLiteral("from"), client->id}});
      }
    }
  }
  // The socket gets deleteLater because this runs inside its own disconnected signal. The Client,
  // with its timer, is deleted at once.
  client->socket->deleteLater();
  delete client;
}
