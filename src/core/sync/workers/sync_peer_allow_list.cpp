/*
 * Holds the stored peers' addresses under a mutex and matches a caller's comma-separated addresses
 * against them as parsed IP addresses.
 */
#include "core/sync/workers/sync_peer_allow_list.h"

#include <QHostAddress>

void SyncPeerAllowList::set(const QStringList& addresses) {
  std::lock_guard lock(mutex_);
  addresses_ = addresses;
}

bool SyncPeerAllowList::allows(const QString& remote) const {
  std::lock_guard lock(mutex_);
  for (const QString& r : remote.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    const QHostAddress caller(r.trimmed());
    // Parts that do not parse are skipped. isEqual compares parsed addresses, not their texts.
    if (caller.isNull()) continue;
    for (const QString& peer : addresses_) {
      if (QHostAddress(peer.trimmed()).isEqual(caller)) return true;
    }
  }
  return false;
}
