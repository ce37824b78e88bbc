/*
 * Talks to the app server's mesh endpoints and turns its device list into stored sync peers. Each
 * request first gets a Google ID token, then posts it through AppServerClient, and every
 * continuation runs in the application object's context. obtainAuthKey clears the mesh state left
 * by a different signed-in account before asking for a key; autoRegisterPeers chains
 * discoverDevices, keepOnePerName and mergePeers and writes the peer list only when it changed.
 * chooseAddress, keepOnePerName and mergePeers read only their arguments.
 */
#include "core/server/tailscale_auth_service.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <stdexcept>

#include "core/base/futures.h"
#include "core/google/google_auth_helper.h"
#include "core/google/windows_google_auth_service.h"
#include "core/server/app_server_client.h"
#include "core/store/boxwell_service.h"
#include "core/store/path_service.h"
#include "core/sync/mesh/tailscale_service.h"
#include "core/sync/sync_service.h"

namespace {

// Marks peers built from the server's list: mergePeers rebuilds only peers with this prefix, and
// deleteDevice strips it to get the node id.
const QString kPeerPrefix = QStringLiteral("hs-");

QJsonObject withToken(const QString& token, QJsonObject body = {}) {
  body.insert(QStringLiteral("googleIdToken"), token);
  return body;
}

// With the application object as context, every continuation runs on that object's thread.
QObject* ui() { return QCoreApplication::instance(); }

// Another Google account than the one the mesh state was made for: its node state, key and
// peers must not serve the new account. Each step completes before the next begins.
QFuture<void> forgetMeshStateOfOtherAccount() {
  const std::optional<QString> current = WindowsGoogleAuthService::userId();
  const std::optional<QString> stored = BoxwellService::getTailscaleUserId();
  QFuture<void> wiped = Futures::ready();
  // The wipe runs only when both ids are known, non-empty and different; a first sign-in with no
  // stored id just records the current one.
  if (current && stored && !current->isEmpty() && !stored->isEmpty() && *current != *stored) {
    const QString folder = PathService::basePath() + QStringLiteral("/tailscale_state");
    // A folder that cannot be removed fails the whole chain before the stored key and peers are
    // touched.
    if (QDir(folder).exists() && !QDir(folder).removeRecursively()) {
      return Futures::failedWith(std::runtime_error("The mesh state of the previous account cannot be removed"));
    }
    // The peers are cleared and SyncService refreshed only after the stored key has been cleared.
    wiped = BoxwellService::setTailscaleAuthKey(std::nullopt).then(ui(), [] {
      BoxwellService::setPeerDevices({});
      SyncService::refreshPeerDevices();
    });
  }
  // Runs after any wipe has succeeded, recording the current account so that the next check
  // compares against it.
  return wiped.then(ui(), [current] {
    if (current && !current->isEmpty()) BoxwellService::setTailscaleUserId(*current);
  });
}

}  // namespace

TailscaleAuthService::DiscoveredDevice TailscaleAuthService::DiscoveredDevice::fromJson(const QJsonObject& json) {
  DiscoveredDevice d;
  d.nodeId = json.value(QStringLiteral("nodeId")).toString();
  d.name = json.value(QStringLiteral("name")).toString();
  QStringList addresses;
  for (const QJsonValue& v : json.value(QStringLiteral("ipAddresses")).toArray()) {
    if (v.isString()) addresses.append(v.toString());
  }
  d.address = chooseAddress(addresses);
  // A missing or non-boolean "online" counts as offline.
  d.online = json.value(QStringLiteral("online")).toBool(false);
  d.lastSeen = json.value(QStringLiteral("lastSeen")).toString();
  return d;
}

QString TailscaleAuthService::chooseAddress(const QStringList& addresses) {
  // The first entry without a colon wins: {"x:y", "z"} gives "z"; with only colon entries the
  // first is returned, and an empty list gives an empty string.
  for (const QString& a : addresses) {
    if (!a.contains(QLatin1Char(':'))) return a;
  }
  return addresses.isEmpty() ? QString() : addresses.first();
}

QList<TailscaleAuthService::DiscoveredDevice> TailscaleAuthService::keepOnePerName(const QList<DiscoveredDevice>& devices) {
  QList<DiscoveredDevice> kept;
  for (const DiscoveredDevice& d : devices) {
    auto it = std::find_if(kept.begin(), kept.end(), [&d](const DiscoveredDevice& k) { return k.name == d.name; });
    // Each device scans the kept list, so the cost grows with the square of the count; an offline
    // "A" followed by an online "A" keeps the online one.
    if (it == kept.end()) {
      kept.append(d);
    } else if ((!it->online && d.online) || (it->online == d.online && d.lastSeen > it->lastSeen)) {
      *it = d;
    }
  }
  return kept;
}

std::optional<QList<PeerDevice>> TailscaleAuthService::mergePeers(const QList<PeerDevice>& stored, const QList<DiscoveredDevice>& devices,
                                                                 const QSet<QString>& ownAddresses, int* added) {
  QList<PeerDevice> previous;
  QList<PeerDevice> list;
  for (const PeerDevice& p : stored) {
    // Only peers with the prefix are rebuilt; all others are copied through unchanged and stay
    // first.
    if (p.deviceId.startsWith(kPeerPrefix)) {
      previous.append(p);
    } else {
      list.append(p);
    }
  }
  const auto findIn = [](const QList<PeerDevice>& peers, const QString& id) -> const PeerDevice* {
    for (const PeerDevice& p : peers) {
      if (p.deviceId == id) return &p;
    }
    return nullptr;
  };
  QList<PeerDevice> next;
  int newOnes = 0;
  for (const DiscoveredDevice& d : devices) {
    // Devices at one of this node's own addresses are skipped, so the node never becomes its own
    // peer.
    if (ownAddresses.contains(d.address)) continue;
    const QString id = kPeerPrefix + d.nodeId;
    const PeerDevice* before = findIn(previous, id);
    // The new peer keeps the last sync time of the stored peer with the same id, if there was one.
    PeerDevice peer(id, d.name, d.address, before ? before->lastSyncTime : std::nullopt);
    // One entry per id: a later device of the same node replaces the earlier one in place.
    if (const PeerDevice* dup = findIn(next, id)) {
      // dup points into next's contiguous storage, so subtracting constData() gives its index.
      next[dup - next.constData()] = peer;
      continue;
    }
    next.append(peer);
    // Counted after the duplicate check, so each new id counts once.
    if (!before) newOnes += 1;
  }
  if (added) *added = newOnes;
  list.append(next);

  // Unchanged only when the sizes match, nothing is new, and every rebuilt peer keeps its
  // predecessor's address and name; order and last sync times are not compared.
  bool unchanged = list.size() == stored.size() && newOnes == 0 && next.size() == previous.size();
  for (const PeerDevice& p : next) {
    const PeerDevice* before = findIn(previous, p.deviceId);
    unchanged = unchanged && before && before->tailscaleIp == p.tailscaleIp && before->deviceName == p.deviceName;
  }
  if (unchanged) return std::nullopt;
  return list;
}

QFuture<QString> TailscaleAuthService::obtainAuthKey() {
  return GoogleAuthHelper::getIdToken()
      .then(ui(),
            [](const QString& token) {
              // The server request starts only after the wipe check completes; unwrap flattens the
              // nested future, so a wipe failure fails the key request.
              return forgetMeshStateOfOtherAccount().then(ui(), [token] {
                return AppServerClient::post(QStringLiteral("/tailscale-auth"), withToken(token));
              }).unwrap();
            })
      .unwrap()
      .then(ui(), [](const AppServerReply& reply) -> QString {
        // Decoding comes before the status check, so a non-JSON answer fails with the decode error
        // whatever its status.
        const QJsonObject answer = AppServerClient::decodeObject(reply.body);
        if (reply.status == 200) {
          const QJsonValue key = answer.value(QStringLiteral("authKey"));
          // A missing, non-string or empty "authKey" all fail with "Empty auth key returned".
          if (key.isString() && !key.toString().isEmpty()) return key.toString();
          throw std::runtime_error("Empty auth key returned");
        }
        const QJsonValue error = answer.value(QStringLiteral("error"));
        const QString why = error.isString() ? error.toString() : QStringLiteral("Unknown error");
        throw std::runtime_error(("Tailscale auth failed: " + why).toStdString());
      });
}

QFuture<QList<TailscaleAuthService::DiscoveredDevice>> TailscaleAuthService::discoverDevices() {
  return GoogleAuthHelper::getIdToken()
      .then(ui(), [](const QString& token) { return AppServerClient::post(QStringLiteral("/devices"), withToken(token)); })
      .unwrap()
      .then(ui(), [](const AppServerReply& reply) {
        const QJsonObject answer = AppServerClient::decodeObject(reply.body);
        QList<DiscoveredDevice> devices;
        // A non-200 answer gives an empty list, but only once its body has decoded as a JSON
        // object.
        if (reply.status != 200) return devices;
        for (const QJsonValue& v : answer.value(QStringLiteral("devices")).toArray()) {
          const DiscoveredDevice d = DiscoveredDevice::fromJson(v.toObject());
          // Devices without any address are dropped before the per-name choice.
          if (!d.address.isEmpty()) devices.append(d);
        }
        return keepOnePerName(devices);
      });
}

QFuture<int> TailscaleAuthService::autoRegisterPeers() {
  // Any failure in discovery, decoding or storing becomes 0 through the onFailed at the end of the
  // chain.
  return discoverDevices()
      .then(ui(), [](const QList<DiscoveredDevice>& devices) {
        if (devices.isEmpty()) return 0;
        QSet<QString> own;
        // This node's addresses arrive as one comma-separated text; each entry is trimmed before
        // the comparison.
        for (const QString& a : TailscaleService::ipNotifier().value().value_or(QString()).split(QLatin1Char(','))) {
          own.insert(a.trimmed());
        }
        int added = 0;
        const std::optional<QList<PeerDevice>> list = mergePeers(BoxwellService::getPeerDevices(), devices, own, &added);
        // Nothing is stored or refreshed when mergePeers reports no change.
        if (!list) return 0;
        BoxwellService::setPeerDevices(*list);
        SyncService::refreshPeerDevices();
        return added;
      })
      .onFailed(ui(), [] { return 0; });
}

QFuture<bool> TailscaleAuthService::deleteDevice(const QString& deviceId) {
  // "hs-abc" is sent as "abc"; an id without the prefix is sent as it stands.
  const QString nodeId = deviceId.startsWith(kPeerPrefix) ? deviceId.mid(kPeerPrefix.size()) : deviceId;
  return GoogleAuthHelper::getIdToken()
      .then(ui(), [nodeId](const QString& token) {
        // Only the status is used, so the body is not read and the reply settles once headers
        // arrive; any failure then gives false.
        return AppServerClient::post(QStringLiteral("/delete-device"), withToken(token, {{QStringLiteral("nodeId"), nodeId}}), false);
      })
      .unwrap()
      .then(ui(), [](const AppServerReply& reply) { return reply.status == 200 || reply.status == 404; })
      .onFailed(ui(), [] { return false; });
}
