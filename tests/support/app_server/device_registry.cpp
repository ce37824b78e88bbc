#include "support/app_server/device_registry.h"

#include <QDateTime>
#include <QJsonArray>
#include <QRandomGenerator>

namespace {

QString nowText() { return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs); }

QJsonObject toJson(const DeviceRegistry::Node& n) {
  return QJsonObject{{QStringLiteral("nodeId"), n.nodeId},
                     {QStringLiteral("name"), n.name},
                     {QStringLiteral("ipAddresses"), QJsonArray::fromStringList(n.ipAddresses)},
                     {QStringLiteral("online"), n.online},
                     {QStringLiteral("lastSeen"), n.lastSeen}};
}

}  // namespace

DeviceRegistry::DeviceRegistry(AppServer& server) {
  using Caller = AppServer::Caller;
  server.post(QStringLiteral("/tailscale-auth"), Caller::idToken, [this](const AppServer::Request& r) { return issueKey(r); });
  server.post(QStringLiteral("/devices"), Caller::idToken, [this](const AppServer::Request& r) { return listDevices(r); });
  server.post(QStringLiteral("/delete-device"), Caller::idToken, [this](const AppServer::Request& r) { return deleteDevice(r); });
  const QString control = QString::fromLatin1(kControlPath);
  server.post(control + QStringLiteral("/register"), Caller::open, [this](const AppServer::Request& r) { return registerNode(r); });
  server.post(control + QStringLiteral("/down"), Caller::open, [this](const AppServer::Request& r) { return nodeDown(r); });
}

void DeviceRegistry::setAuthKeyMode(AuthKeyMode mode, int errorStatus, const QString& errorText) {
  mode_ = mode;
  errorStatus_ = errorStatus;
  errorText_ = errorText;
}

void DeviceRegistry::addNode(const Node& node) {
  for (Node& n : nodes_) {
    if (n.nodeId == node.nodeId) {
      n = node;
      return;
    }
  }
  nodes_.append(node);
}

QList<DeviceRegistry::Node> DeviceRegistry::nodes(const QString& account) const {
  QList<Node> out;
  for (const Node& n : nodes_) {
    if (n.account == account) out.append(n);
  }
  return out;
}

std::optional<DeviceRegistry::Node> DeviceRegistry::node(const QString& nodeId) const {
  for (const Node& n : nodes_) {
    if (n.nodeId == nodeId) return n;
  }
  return std::nullopt;
}

std::optional<QString> DeviceRegistry::accountForKey(const QString& authKey) const {
  const auto it = keys_.constFind(authKey);
  if (it == keys_.constEnd()) return std::nullopt;
  return it.value();
}

AppServer::Reply DeviceRegistry::issueKey(const AppServer::Request& request) {
  switch (mode_) {
    case AuthKeyMode::emptyKey:
      return AppServer::Reply::json(200, QJsonObject{{QStringLiteral("authKey"), QString()}});
    case AuthKeyMode::errorWithText:
      return AppServer::Reply::error(errorStatus_, errorText_);
    case AuthKeyMode::errorWithoutText:
      return AppServer::Reply::json(errorStatus_, QJsonObject{});
    case AuthKeyMode::issue:
      break;
  }
  return AppServer::Reply::json(200, QJsonObject{{QStringLiteral("authKey"), issueKey(request.account->sub)}});
}

QString DeviceRegistry::issueKey(const QString& account) {
  const QString key = QStringLiteral("tskey-auth-%1").arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'));
  keys_.insert(key, account);
  return key;
}

AppServer::Reply DeviceRegistry::listDevices(const AppServer::Request& request) const {
  QJsonArray list;
  for (const Node& n : nodes(request.account->sub)) list.append(toJson(n));
  return AppServer::Reply::json(200, QJsonObject{{QStringLiteral("devices"), list}});
}

AppServer::Reply DeviceRegistry::deleteDevice(const AppServer::Request& request) {
  if (deleteFailure_) return AppServer::Reply::error(*deleteFailure_, QStringLiteral("Delete failed"));
  const QString nodeId = request.json.value(QStringLiteral("nodeId")).toString();
  for (qsizetype i = 0; i < nodes_.size(); ++i) {
    if (nodes_[i].nodeId == nodeId && nodes_[i].account == request.account->sub) {
      nodes_.removeAt(i);
      return AppServer::Reply::json(200, QJsonObject{});
    }
  }
  return AppServer::Reply::error(404, QStringLiteral("Device not found"));
}

AppServer::Reply DeviceRegistry::registerNode(const AppServer::Request& request) {
  const std::optional<QString> account = accountForKey(request.json.value(QStringLiteral("authKey")).toString());
  if (!account) return AppServer::Reply::error(401, QStringLiteral("Unknown auth key"));
  Node node;
  const QString wanted = request.json.value(QStringLiteral("nodeId")).toString();
  if (const std::optional<Node> known = wanted.isEmpty() ? std::nullopt : this->node(wanted); known && known->account == *account) {
    node = *known;
  } else {
    const int n = nextNode_++;
    node.account = *account;
    node.nodeId = QStringLiteral("node%1").arg(n);
    node.ipAddresses = {QStringLiteral("127.77.0.%1").arg(n), QStringLiteral("fd7a:115c:a1e0::%1").arg(n)};
  }
  const QJsonValue addresses = request.json.value(QStringLiteral("ipAddresses"));
  if (addresses.isArray()) {
    node.ipAddresses.clear();
    for (const QJsonValue& a : addresses.toArray()) node.ipAddresses.append(a.toString());
  }
  const QString hostname = request.json.value(QStringLiteral("hostname")).toString();
  if (!hostname.isEmpty()) node.name = hostname;
  node.online = true;
  node.lastSeen = nowText();
  addNode(node);
  return AppServer::Reply::json(200, QJsonObject{{QStringLiteral("nodeId"), node.nodeId},
                                                 {QStringLiteral("ipAddresses"), QJsonArray::fromStringList(node.ipAddresses)},
                                                 {QStringLiteral("tailnet"), *account}});
}

AppServer::Reply DeviceRegistry::nodeDown(const AppServer::Request& request) {
  const std::optional<QString> account = accountForKey(request.json.value(QStringLiteral("authKey")).toString());
  if (!account) return AppServer::Reply::error(401, QStringLiteral("Unknown auth key"));
  const QString nodeId = request.json.value(QStringLiteral("nodeId")).toString();
  for (Node& n : nodes_) {
    if (n.nodeId == nodeId && n.account == *account) {
      n.online = false;
      n.lastSeen = nowText();
      return AppServer::Reply::json(200, QJsonObject{});
    }
  }
  return AppServer::Reply::error(404, QStringLiteral("Device not found"));
}
