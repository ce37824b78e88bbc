#pragma once

#include <QStringList>
#include <mutex>

// The mesh addresses of the stored peers, shared by the UI side (which keeps it current) and the
// listener worker (which serves only callers from these addresses). Thread-safe.
class SyncPeerAllowList {
 public:
  void set(const QStringList& addresses);
  // Whether any of `remote` (the caller's comma-separated addresses) is a stored peer's address.
  bool allows(const QString& remote) const;

 private:
  mutable std::mutex mutex_;
  QStringList addresses_;
};
