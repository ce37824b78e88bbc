#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

#include "support/app_server/app_server.h"

// The app server's mesh side: auth keys, the device registry and the control endpoint that a
// mesh node calls when it comes up.
//
//   POST /tailscale-auth  {"googleIdToken"}            200 {"authKey"} (knobs below)
//   POST /devices         {"googleIdToken"}            200 {"devices": the caller's nodes}
//   POST /delete-device   {"googleIdToken", "nodeId"}  200 {} or 404 when the caller has no such node
//   POST /control/register {"authKey", "hostname", "nodeId"?, "ipAddresses"?}
//        a node joins (or comes back) under the account its auth key was issued to:
//        200 {"nodeId", "ipAddresses", "tailnet"}; 401 for a key this server did not issue.
//        "tailnet" names the account's mesh: nodes of one tailnet reach each other, others not.
//        Without "ipAddresses" a node gets its own loopback address 127.77.0.<n> and a mesh
//        IPv6 address fd7a:115c:a1e0::<n>, IPv4 first.
//   POST /control/down    {"authKey", "nodeId"}        the node goes offline: 200 {} or 404
// The control routes take no API key or ID token: the node proves itself by its auth key.
class DeviceRegistry {
 public:
  struct Node {
    QString account;  // Google account id
    QString nodeId;
    QString name;
    QStringList ipAddresses;
    bool online = true;
    QString lastSeen;  // ISO-8601 UTC text
  };
  enum class AuthKeyMode {
    issue,            // 200 with a fresh key
    emptyKey,         // 200 with "authKey": ""
    errorWithText,    // errorStatus with {"error": errorText}
    errorWithoutText, // errorStatus with {}
  };

  static constexpr const char* kControlPath = "/control";

  explicit DeviceRegistry(AppServer& server);

  void setAuthKeyMode(AuthKeyMode mode, int errorStatus = 500, const QString& errorText = QStringLiteral("quota exceeded"));
  // /delete-device answers this status (and removes nothing) while set.
  void setDeleteFailure(std::optional<int> status) { deleteFailure_ = status; }

  // Seeds a node of `node.account`; a node of the same id is replaced.
  void addNode(const Node& node);
  QList<Node> nodes(const QString& account) const;
  std::optional<Node> node(const QString& nodeId) const;
  // Issues an auth key of `account` without a sign-in (tests that only bring nodes up).
  QString issueKey(const QString& account);
  // The account an issued auth key belongs to.
  std::optional<QString> accountForKey(const QString& authKey) const;
  QStringList issuedKeys() const { return keys_.keys(); }

 private:
  AppServer::Reply issueKey(const AppServer::Request& request);
  AppServer::Reply listDevices(const AppServer::Request& request) const;
  AppServer::Reply deleteDevice(const AppServer::Request& request);
  AppServer::Reply registerNode(const AppServer::Request& request);
  AppServer::Reply nodeDown(const AppServer::Request& request);

  AuthKeyMode mode_ = AuthKeyMode::issue;
  int errorStatus_ = 500;
  QString errorText_;
  std::optional<int> deleteFailure_;
  QMap<QString, QString> keys_;  // auth key -> account
  QList<Node> nodes_;
  int nextNode_ = 1;
};
