/*
 * Converts a sync peer to and from JSON objects. Both writers emit the three required texts and
 * add lastSyncTime only when it is set, and fromJson accepts exactly that shape, rejecting
 * anything else with std::invalid_argument.
 */
#include "core/store/peer_device.h"

#include <stdexcept>

namespace {

QString requireText(const QJsonObject& json, const char* key) {
  const QJsonValue v = json.value(QLatin1String(key));
  // A missing key, null or a number all fail here, and the message names the key.
  if (!v.isString())
    throw std::invalid_argument(std::string("PeerDevice: \"") + key + "\" must be a text");
  return v.toString();
}

}  // namespace

QJsonObject PeerDevice::toJson() const {
  QJsonObject o;
  o.insert(QStringLiteral("deviceId"), deviceId);
  o.insert(QStringLiteral("deviceName"), deviceName);
  o.insert(QStringLiteral("tailscaleIp"), tailscaleIp);
  if (lastSyncTime) o.insert(QStringLiteral("lastSyncTime"), *lastSyncTime);
  return o;
}

OrderedJsonObject PeerDevice::toOrderedJson() const {
  OrderedJsonObject o;
  o.insert(QStringLiteral("deviceId"), deviceId);
  o.insert(QStringLiteral("deviceName"), deviceName);
  o.insert(QStringLiteral("tailscaleIp"), tailscaleIp);
  if (lastSyncTime) o.insert(QStringLiteral("lastSyncTime"), *lastSyncTime);
  return o;
}

PeerDevice PeerDevice::fromJson(const QJsonObject& json) {
  PeerDevice p;
  p.deviceId = requireText(json, "deviceId");
  p.deviceName = requireText(json, "deviceName");
  p.tailscaleIp = requireText(json, "tailscaleIp");
  const QJsonValue last = json.value(QLatin1String("lastSyncTime"));
  if (last.isString()) {
    p.lastSyncTime = last.toString();
  } else if (!last.isUndefined() && !last.isNull()) {
    throw std::invalid_argument("PeerDevice: \"lastSyncTime\" must be a text or null");
  }
  return p;
}
