#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <memory>

#include "support/app_server/app_server.h"

class QWebSocket;

// The signaling WebSocket "/ws/signaling" of the app server. A client's first frame must be
// {"type": "register", "token": ID token, "platform"}; a token the server's check refuses (or
// no register within 10 s, or any other first frame) closes the socket. A registered client
// gets a unique id and {"type": "peers", "from": its id, "payload": [{clientId, platform}, ...]}
// naming the other clients of its account; those get {"type": "peer-joined", "from", "platform"}
// and, when it goes, {"type": "peer-left", "from"}. "offer", "answer" and "ice-candidate" with
// "to" are relayed as {"type", "from", "payload"} to that client when it belongs to the same
// account, and dropped otherwise. Every client gets {"type": "ping"} at the ping interval.
class SignalingHub : public QObject {
  Q_OBJECT
 public:
  static constexpr const char* kPath = "/ws/signaling";

  explicit SignalingHub(AppServer& server);
  ~SignalingHub() override;

  struct ClientInfo {
    QString id;
    QString account;
    QString platform;
  };
  QList<ClientInfo> clients() const;
  // Registered clients of an account on a platform ("" for any).
  QStringList clientIds(const QString& account, const QString& platform = {}) const;
  int pongs() const { return pongs_; }
  int relayed() const { return relayed_; }
  int refused() const { return refused_; }

  // Knobs.
  void setPingIntervalMs(int ms);
  // Closes every socket abruptly (as a server restart would).
  void dropAll();
  // Sends `text` as it is to every registered client (malformed frames).
  void sendRawToAll(const QString& text);
  void sendBinaryToAll(const QByteArray& bytes);

 private:
  struct Client;
  void accept(std::unique_ptr<QWebSocket> socket);
  void onText(Client* client, const QString& text);
  void onGone(Client* client);
  void sendTo(Client* client, const QJsonObject& message);

  AppServer& server_;
  QList<Client*> clients_;
  QTimer ping_;
  int nextId_ = 1;
  int pongs_ = 0;
  int relayed_ = 0;
  int refused_ = 0;
};
