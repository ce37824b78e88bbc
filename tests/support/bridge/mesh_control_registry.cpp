/*
 * Holds the mesh's registration state for the bridge control server: auth keys mapped to accounts,
 * node keys to host numbers, and hostnames to addresses. All of it sits under one mutex, because
 * registrations arrive on the server's thread while tests read and configure from their own.
 * registerNode checks a JSON request, reuses or allots a host number and answers with the address
 * and account. failNext arms a one-shot failure for the next registration.
 */
#include "support/bridge/mesh_control_registry.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>

namespace {

MeshControlRegistry::Answer error(int status, const std::optional<QString>& text) {
  QJsonObject o;
  // Without text the body is {}, so the client sees a status with no error member.
  if (text) o.insert(QStringLiteral("error"), *text);
  return {status, QJsonDocument(o).toJson(QJsonDocument::Compact)};
}

}  // namespace

MeshControlRegistry::MeshControlRegistry() {
  auto* random = QRandomGenerator::global();
  // bounded(1, 255) yields 1 to 254 for each of A and B.
  prefix_ = QStringLiteral("127.%1.%2.").arg(random->bounded(1, 255)).arg(random->bounded(1, 255));
}

MeshControlRegistry::Answer MeshControlRegistry::registerNode(const QByteArray& requestBody) {
  std::lock_guard lock(mutex_);
  // Every call is counted, including failures and forced ones.
  ++registrations_;
  if (failNext_) {
    // The armed failure is used once and cleared, before the body is even parsed.
    auto [status, text] = *failNext_;
    failNext_.reset();
    return error(status, text);
  }
  // A body that is not a JSON object reads as empty, so it fails the auth key check with 401.
  const QJsonObject request = QJsonDocument::fromJson(requestBody).object();
  const QString authKey = request.value(QStringLiteral("authKey")).toString();
  const QString nodeKey = request.value(QStringLiteral("nodeKey")).toString();
  const QString hostname = request.value(QStringLiteral("hostname")).toString();
  const auto account = accounts_.constFind(authKey);
  if (authKey.isEmpty() || account == accounts_.constEnd()) return error(401, QStringLiteral("invalid auth key"));
  if (nodeKey.isEmpty()) return error(400, QStringLiteral("missing node key"));
  auto host = hostOfNodeKey_.find(nodeKey);
  if (host == hostOfNodeKey_.end()) {
    // Host numbers run from 2 to 254. Once 253 distinct node keys hold them, new keys get 507,
    // while known keys still register.
    if (next_ > 254) return error(507, QStringLiteral("no addresses left"));
    host = hostOfNodeKey_.insert(nodeKey, next_++);
  }
  const QString ip = prefix_ + QString::number(*host);
  // The latest registration under a hostname wins, even for an empty hostname.
  addressOfHostname_.insert(hostname, ip);
  QJsonObject o;
  o.insert(QStringLiteral("ip"), ip);
  o.insert(QStringLiteral("account"), *account);
  return {200, QJsonDocument(o).toJson(QJsonDocument::Compact)};
}

void MeshControlRegistry::addAuthKey(const QString& key, const QString& account) {
  std::lock_guard lock(mutex_);
  accounts_.insert(key, account);
}

void MeshControlRegistry::failNext(int status, std::optional<QString> text) {
  std::lock_guard lock(mutex_);
  failNext_ = std::make_pair(status, std::move(text));
}

QString MeshControlRegistry::addressOf(const QString& hostname) const {
  std::lock_guard lock(mutex_);
  return addressOfHostname_.value(hostname);
}

int MeshControlRegistry::registrations() const {
  std::lock_guard lock(mutex_);
  return registrations_;
}
