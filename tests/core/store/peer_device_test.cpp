/*
 * Checks PeerDevice's JSON form both ways. The ordered compact output lists deviceId, deviceName
 * and tailscaleIp in that order, and adds lastSyncTime only once it is set. fromJson must rebuild
 * an equal object from toJson's output. A null lastSyncTime reads as absent. A missing deviceId,
 * or any field of the wrong JSON type, must throw std::invalid_argument.
 */
#include "core/store/peer_device.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {

// Input that does not parse as a JSON object yields an empty object, so each literal below must be
// a well-formed object for its case to test what it names.
QJsonObject obj(const char* json) { return QJsonDocument::fromJson(json).object(); }

TEST(PeerDevice, JsonHasLastSyncTimeOnlyWhenSet) {
  PeerDevice p("d1", "Laptop", "100.64.0.7");
  EXPECT_EQ(p.toOrderedJson().toCompactJson(), R"({"deviceId":"d1","deviceName":"Laptop","tailscaleIp":"100.64.0.7"})");
  EXPECT_FALSE(p.toJson().contains("lastSyncTime"));
  p.lastSyncTime = "2025-03-05T14:07:09.120";
  EXPECT_EQ(p.toOrderedJson().toCompactJson(),
            R"({"deviceId":"d1","deviceName":"Laptop","tailscaleIp":"100.64.0.7","lastSyncTime":"2025-03-05T14:07:09.120"})");
  EXPECT_EQ(PeerDevice::fromJson(p.toJson()), p);
}

TEST(PeerDevice, FromJsonAcceptsNullLastSyncAndRefusesOtherShapes) {
  EXPECT_FALSE(PeerDevice::fromJson(obj(R"({"deviceId":"a","deviceName":"b","tailscaleIp":"c","lastSyncTime":null})"))
                   .lastSyncTime.has_value());
  for (const char* bad : {
           R"({"deviceName":"b","tailscaleIp":"c"})",
           R"({"deviceId":1,"deviceName":"b","tailscaleIp":"c"})",
           R"({"deviceId":"a","deviceName":null,"tailscaleIp":"c"})",
           R"({"deviceId":"a","deviceName":"b","tailscaleIp":["c"]})",
           R"({"deviceId":"a","deviceName":"b","tailscaleIp":"c","lastSyncTime":5})",
       }) {
    // Streaming the literal into the failure message shows which of the five shapes was not
    // refused.
    EXPECT_THROW(PeerDevice::fromJson(obj(bad)), std::invalid_argument) << bad;
  }
}

}  // namespace
