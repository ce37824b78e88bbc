#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

#include "core/base/ordered_json_object.h"

// A device to sync with. Kept as an array of these objects, as JSON text, under the setting
// "syncPeerDevices".
class PeerDevice {
 public:
  QString deviceId;
  QString deviceName;
  QString tailscaleIp;               // the device's address on the mesh network
  std::optional<QString> lastSyncTime;  // local ISO-8601 time of the last completed sync

  PeerDevice() = default;
  PeerDevice(QString id, QString name, QString ip, std::optional<QString> lastSync = std::nullopt)
      : deviceId(std::move(id)), deviceName(std::move(name)), tailscaleIp(std::move(ip)),
        lastSyncTime(std::move(lastSync)) {}

  // "deviceId", "deviceName", "tailscaleIp" and, only when set, "lastSyncTime".
  QJsonObject toJson() const;
  // The same members in that order, for the stored text.
  OrderedJsonObject toOrderedJson() const;

  // "deviceId", "deviceName" and "tailscaleIp" must be texts, "lastSyncTime" a text, absent or
  // null; any other shape throws std::invalid_argument.
  static PeerDevice fromJson(const QJsonObject& json);

  bool operator==(const PeerDevice& o) const = default;
};
