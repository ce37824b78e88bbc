#pragma once

#include <QFuture>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

#include "core/store/peer_device.h"

// The app server's mesh auth keys and device registry. Every request proves the user with a
// fresh Google ID token and the app with the API key (AppServerClient).
class TailscaleAuthService {
 public:
  // One device of the server's list.
  struct DiscoveredDevice {
    QString nodeId;
    QString name;
    QString address;  // the first address without ":" (IPv4), else the first one, else ""
    bool online = false;
    QString lastSeen;  // compared as text

    static DiscoveredDevice fromJson(const QJsonObject& json);
    bool operator==(const DiscoveredDevice&) const = default;
  };

  // Completes with a new mesh auth key for the signed-in Google account. When that account is
  // another than the one the mesh state was made for, the state folder, the stored key and the
  // stored peers are wiped first. Fails with the error's text: the sign-in's own, no connection,
  // no answer within 15 s, "Empty auth key returned", "Tailscale auth failed: " + the server's
  // "error" (or "Unknown error").
  static QFuture<QString> obtainAuthKey();

  // Turns the server's devices into sync peers ("hs-" + node id) and stores the list when it
  // changed; completes with the number newly added, 0 on any failure. Never fails.
  static QFuture<int> autoRegisterPeers();

  // Asks the server to remove the device (a leading "hs-" is stripped). True when the server no
  // longer lists it (200, or 404 for a device it does not know); false when the removal failed,
  // and then the device must stay in the local list. Never fails.
  static QFuture<bool> deleteDevice(const QString& deviceId);

  // The server's devices with an address, one per name; fails on a failed request or an
  // undecodable answer; an answer other than 200 gives no devices.
  static QFuture<QList<DiscoveredDevice>> discoverDevices();

  // --- the rules, for tests ---
  static QString chooseAddress(const QStringList& addresses);
  // One device per name: an online one beats an offline one, then the greater "lastSeen" text;
  // on a tie the first stays. In the order the names first appeared.
  static QList<DiscoveredDevice> keepOnePerName(const QList<DiscoveredDevice>& devices);
  // The new peer list: peers added by other means first (unchanged, in their order), then one
  // per device not at one of `ownAddresses`, keeping the last sync time of the peer it replaces.
  // None when nothing changed. `added` counts devices that had no peer before.
  static std::optional<QList<PeerDevice>> mergePeers(const QList<PeerDevice>& stored, const QList<DiscoveredDevice>& devices,
                                                    const QSet<QString>& ownAddresses, int* added);
};
