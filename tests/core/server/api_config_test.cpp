/*
 * Checks how ApiConfig derives the signaling WebSocket address from the configured base address,
 * and which URLs isSecureOrLoopback accepts. The first test changes global configuration through
 * setBaseUrl and ends with resetForTest. After that reset the default signaling address uses wss
 * and two STUN servers are configured.
 */
#include "core/server/api_config.h"

#include <gtest/gtest.h>

namespace {

TEST(ApiConfig, SignalingAddressFollowsTheBaseAddress) {
  struct Case {
    const char* base;
    const char* signaling;
  } cases[] = {
      {"https://api.example.test", "wss://api.example.test/ws/signaling"},
      {"https://api.example.test:8443/", "wss://api.example.test:8443/ws/signaling"},
      {"http://127.0.0.1:4000", "ws://127.0.0.1:4000/ws/signaling"},
  };
  for (const Case& c : cases) {
    ApiConfig::setBaseUrl(QString::fromLatin1(c.base));
    // https maps to wss and http to ws, the port is kept, and a trailing slash on the base does
    // not double the separator.
    EXPECT_EQ(ApiConfig::signalingWsUrl(), QString::fromLatin1(c.signaling)) << c.base;
  }
  ApiConfig::resetForTest();
  EXPECT_TRUE(ApiConfig::signalingWsUrl().startsWith(QLatin1String("wss://")));
  EXPECT_EQ(ApiConfig::stunServers().size(), 2);
}

TEST(ApiConfig, ProofOfTheUserTravelsEncryptedUnlessTheServerIsOnThisMachine) {
  struct Case {
    const char* url;
    bool allowed;
  } cases[] = {
      {"https://api.example.test/devices", true},
      {"wss://api.example.test/ws/signaling", true},
      {"http://api.example.test/devices", false},
      {"ws://api.example.test/ws/signaling", false},
      {"http://127.0.0.1:4000/devices", true},
      {"ws://127.9.9.9:4000/ws/signaling", true},
      {"http://[::1]:4000/devices", true},
      {"http://localhost:4000/devices", true},
      {"http://127.0.0.1.example.test/devices", false},
      {"http://10.0.0.1/devices", false},
      {"ftp://127.0.0.1/devices", false},
  };
  for (const Case& c : cases) {
    // Remote hosts pass only over https or wss; plain http or ws pass only for loopback hosts. A
    // host that merely begins like a loopback address fails, and so does an unknown scheme.
    EXPECT_EQ(ApiConfig::isSecureOrLoopback(QUrl(QString::fromLatin1(c.url))), c.allowed) << c.url;
  }
}

}  // namespace
