#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <mutex>
#include <optional>

// The mesh's control plane as the stand-in bridge sees it: which auth key belongs to which
// account, and which loopback address each node has. Nodes are known by the key kept in their
// state folder, so a node that comes up again keeps its address. Thread-safe.
//
// Addresses are 127.A.B.N with A.B picked at random per registry, so that test programs running
// side by side never share an address (every node listens on the same port).
class MeshControlRegistry {
 public:
  struct Answer {
    int status = 200;
    QByteArray body;  // JSON
  };

  MeshControlRegistry();

  // Answers one registration: {"authKey","hostname","nodeKey"} gives {"ip","account"}, or a
  // status with {"error": text}.
  Answer registerNode(const QByteArray& requestBody);

  void addAuthKey(const QString& key, const QString& account);
  // The next registration fails with `status` and, when given, that "error" text.
  void failNext(int status, std::optional<QString> error);

  // The address of the node last registered under `hostname`; empty when none.
  QString addressOf(const QString& hostname) const;
  int registrations() const;

 private:
  mutable std::mutex mutex_;
  QHash<QString, QString> accounts_;   // auth key -> account
  QHash<QString, int> hostOfNodeKey_;  // node key -> N
  QHash<QString, QString> addressOfHostname_;
  QString prefix_;
  int next_ = 2;
  int registrations_ = 0;
  std::optional<std::pair<int, std::optional<QString>>> failNext_;
};
