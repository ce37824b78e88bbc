// test-main: core
#include "core/server/tailscale_auth_service.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTest>

#include "core/google/windows_google_auth_service.h"
#include "core/server/app_server_client.h"
#include "core/store/boxwell_service.h"
#include "core/sync/mesh/tailscale_service.h"
#include "core/sync/sync_service.h"
#include "support/app_server/signed_in_user.h"
#include "support/future_wait.h"

namespace {

using Device = TailscaleAuthService::DiscoveredDevice;

// A function-local static, so the list outlives every test and capture can append without a
// fixture; SetUp clears it.
QStringList& logged() {
  static QStringList lines;
  return lines;
}
// Installed as the Qt message handler during fixture tests so TearDown can scan every message
// logged.
void capture(QtMsgType, const QMessageLogContext&, const QString& message) { logged() << message; }

template <typename T>
T resultOf(QFuture<T> f) {
  EXPECT_TRUE(waitForFuture(f, 20000));
  return f.result();
}

// Waits up to 20000 ms and returns the thrown message. If no exception is thrown, it returns a
// text holding the issued key, so the comparison fails and shows that key.
QString failureOf(QFuture<QString> f) {
  EXPECT_TRUE(waitForFuture(f, 20000));
  try {
    f.waitForFinished();
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  }
  return QStringLiteral("(no error; key %1)").arg(f.result());
}

// Every device gets the same fixed address, and the id defaults to the name, so cases with two
// devices of one name pass distinct ids.
Device device(const QString& name, bool online, const QString& lastSeen, const QString& id = {}) {
  return Device{id.isEmpty() ? name : id, name, QStringLiteral("100.64.0.1"), online, lastSeen};
}

TEST(TailscaleAuthRules, TheFirstAddressWithoutAColonIsTheDevicesAddress) {
  struct Case {
    QStringList addresses;
    QString chosen;
  } cases[] = {
      {{"fd7a:115c:a1e0::5", "100.64.0.5"}, "100.64.0.5"},
      {{"fd7a:115c:a1e0::5"}, "fd7a:115c:a1e0::5"},
      {{"100.64.0.5", "100.64.0.6"}, "100.64.0.5"},
      {{}, ""},
  };
  // The first entry without a colon wins even after IPv6 entries. With only IPv6 entries the first
  // one is taken, and an empty list gives an empty string.
  for (const Case& c : cases) EXPECT_EQ(TailscaleAuthService::chooseAddress(c.addresses), c.chosen) << c.addresses.join(',').toStdString();
  // A device without any address is left out of the list.
  EXPECT_EQ(Device::fromJson(QJsonObject{{"nodeId", "n"}, {"name", "pc"}}).address, QString());
}

TEST(TailscaleAuthRules, OneDevicePerNameOnlineFirstThenLatestSeen) {
  struct Case {
    QList<Device> given;
    QStringList keptIds;
  } cases[] = {
      {{device("pc", false, "2026-01-02", "a"), device("pc", true, "2026-01-01", "b")}, {"b"}},
      {{device("pc", true, "2026-01-01", "a"), device("pc", false, "2026-01-09", "b")}, {"a"}},
      {{device("pc", false, "2026-01-01", "a"), device("pc", false, "2026-01-05", "b")}, {"b"}},
      {{device("pc", true, "2026-01-05", "a"), device("pc", true, "2026-01-05", "b")}, {"a"}},
      {{device("x", true, "1", "a"), device("y", true, "1", "b"), device("x", true, "2", "c")}, {"c", "b"}},
  };
  // Cases: online beats a later last-seen time, and between two offline devices the later
  // last-seen wins. An exact tie keeps the device given first. With two names, x's winner c comes
  // before y's b.
  for (const Case& c : cases) {
    QStringList kept;
    for (const Device& d : TailscaleAuthService::keepOnePerName(c.given)) kept << d.nodeId;
    EXPECT_EQ(kept, c.keptIds);
  }
}

// Signs a user in against a local server, resets TailscaleService and captures log output.
// TearDown restores the previous handler, then fails the test if any captured line contains an
// issued auth key or the current ID token.
class TailscaleAuthTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(user.setUp());
    TailscaleService::resetForTest();
    logged().clear();
    previous = qInstallMessageHandler(capture);
  }
  void TearDown() override {
    qInstallMessageHandler(previous);
    TailscaleService::resetForTest();
    // Secrets are gathered after the test body, so keys issued during it are included. value_or
    // yields an empty string when there is no token, and empty strings are skipped because every
    // line would contain one.
    const QStringList secrets = user.routes->devices->issuedKeys() << WindowsGoogleAuthService::idToken().value_or(QString());
    for (const QString& line : logged()) {
      for (const QString& s : secrets) {
        if (!s.isEmpty()) EXPECT_FALSE(line.contains(s)) << "a log line holds a secret: " << line.toStdString();
      }
    }
  }

  DeviceRegistry& registry() { return *user.routes->devices; }
  void addNode(const QString& id, const QString& name, const QStringList& ips, bool online = true, const QString& account = {}) {
    // Nodes default to the signed-in account and a fixed last-seen time; passing an account places
    // the node under another owner.
    registry().addNode(DeviceRegistry::Node{account.isEmpty() ? user.accountId() : account, id, name, ips, online, QStringLiteral("2026-03-01T10:00:00Z")});
  }

  SignedInUser user;
  QtMessageHandler previous = nullptr;
};

TEST_F(TailscaleAuthTest, AuthKeysAndTheirErrors) {
  // The issued key has the expected prefix and belongs to this account in the registry, and
  // afterwards this account id is stored as the mesh user.
  const QString key = resultOf(TailscaleAuthService::obtainAuthKey());
  EXPECT_TRUE(key.startsWith(QLatin1String("tskey-auth-")));
  EXPECT_EQ(registry().accountForKey(key), user.accountId());
  EXPECT_EQ(BoxwellService::getTailscaleUserId(), user.accountId());

  struct Case {
    DeviceRegistry::AuthKeyMode mode;
    int status;
    QString message;
  } cases[] = {
      {DeviceRegistry::AuthKeyMode::emptyKey, 200, "Empty auth key returned"},
      {DeviceRegistry::AuthKeyMode::errorWithText, 429, "Tailscale auth failed: quota exceeded"},
      {DeviceRegistry::AuthKeyMode::errorWithoutText, 500, "Tailscale auth failed: Unknown error"},
  };
  for (const Case& c : cases) {
    // Each mode makes the registry answer with the given status. An empty key under 200 has its
    // own message; otherwise the server's error text, or "Unknown error" when there is none,
    // follows a fixed prefix.
    registry().setAuthKeyMode(c.mode, c.status);
    EXPECT_EQ(failureOf(TailscaleAuthService::obtainAuthKey()), c.message);
  }

  // An answer that is not a JSON object is an error of its own.
  user.server.post(QStringLiteral("/tailscale-auth"), AppServer::Caller::idToken, [](const AppServer::Request&) {
    AppServer::Reply r;
    r.status = 502;
    r.body = "<html>Bad gateway</html>";
    r.contentType = "text/html";
    return r;
  });
  EXPECT_TRUE(failureOf(TailscaleAuthService::obtainAuthKey()).contains(QLatin1String("not JSON")));

  // No answer within the first-byte limit.
  AppServerClient::setLimitsForTest({/*firstByteMs*/ 300, /*totalMs*/ 10000, /*maxBodyBytes*/ 1 << 20});
  // A 300 ms first-byte limit against a 3000 ms delay means the first-byte timeout is what fails
  // the request.
  user.server.setDelayMs(3000);
  EXPECT_TRUE(failureOf(TailscaleAuthService::obtainAuthKey()).contains(QLatin1String("did not answer")));
}

TEST_F(TailscaleAuthTest, AnotherAccountsMeshStateIsGoneBeforeTheNewKeyIsAskedFor) {
  // Leaves traces of another account: a state folder holding a node file, a stored auth key, one
  // peer and a different mesh user id.
  const QString stateFolder = user.dataFolder() + QStringLiteral("/tailscale_state");
  ASSERT_TRUE(QDir().mkpath(stateFolder));
  QFile node(stateFolder + QStringLiteral("/node.state"));
  ASSERT_TRUE(node.open(QIODevice::WriteOnly));
  node.close();
  ASSERT_TRUE(waitForFuture(BoxwellService::setTailscaleAuthKey(QStringLiteral("tskey-old"))));
  BoxwellService::setPeerDevices({PeerDevice(QStringLiteral("hs-old"), QStringLiteral("old pc"), QStringLiteral("100.64.0.9"))});
  BoxwellService::setTailscaleUserId(QStringLiteral("previous-account"));

  // What the server saw of the local state when the key request arrived.
  bool folderGone = false, keyGone = false, peersGone = false;
  // The handler records the local state at the moment the request arrives. This shows the wipe
  // happens before the key is requested, not after the answer.
  user.server.post(QStringLiteral("/tailscale-auth"), AppServer::Caller::idToken, [&](const AppServer::Request&) {
    folderGone = !QDir(stateFolder).exists();
    keyGone = !BoxwellService::getTailscaleAuthKey().has_value();
    peersGone = BoxwellService::getPeerDevices().isEmpty();
    return AppServer::Reply::json(200, QJsonObject{{"authKey", "tskey-new"}});
  });
  EXPECT_EQ(resultOf(TailscaleAuthService::obtainAuthKey()), QStringLiteral("tskey-new"));
  EXPECT_TRUE(folderGone);
  EXPECT_TRUE(keyGone);
  EXPECT_TRUE(peersGone);
  // The wipe also publishes an empty peer list through SyncService's notifier.
  EXPECT_TRUE(SyncService::peerDevicesNotifier().value().isEmpty());
  EXPECT_EQ(BoxwellService::getTailscaleUserId(), user.accountId());

  // The same account again: nothing is wiped.
  ASSERT_TRUE(QDir().mkpath(stateFolder));
  BoxwellService::setPeerDevices({PeerDevice(QStringLiteral("hs-kept"), QStringLiteral("pc"), QStringLiteral("100.64.0.2"))});
  // The stored user id now equals this account, so this call keeps the state folder and the one
  // peer.
  resultOf(TailscaleAuthService::obtainAuthKey());
  EXPECT_TRUE(QDir(stateFolder).exists());
  EXPECT_EQ(BoxwellService::getPeerDevices().size(), 1);
}

TEST_F(TailscaleAuthTest, ServerDevicesBecomePeersBehindTheManualOnes) {
  // Gives this machine the same two addresses as the "self" node, and that node is then not added
  // as a peer.
  TailscaleService::ipNotifier().set(QStringLiteral("127.77.0.1, fd7a:115c:a1e0::1"));
  const PeerDevice manual(QStringLiteral("manual-1"), QStringLiteral("typed in"), QStringLiteral("100.100.0.1"), QStringLiteral("2026-02-01T08:00:00.000"));
  BoxwellService::setPeerDevices({manual});
  addNode(QStringLiteral("self"), QStringLiteral("this pc"), {QStringLiteral("fd7a:115c:a1e0::1"), QStringLiteral("127.77.0.1")});
  addNode(QStringLiteral("n2"), QStringLiteral("laptop"), {QStringLiteral("fd7a:115c:a1e0::2"), QStringLiteral("127.77.0.2")});
  addNode(QStringLiteral("n3"), QStringLiteral("phone"), {QStringLiteral("fd7a:115c:a1e0::3")});
  addNode(QStringLiteral("n4"), QStringLiteral("no address"), {});
  addNode(QStringLiteral("x1"), QStringLiteral("stranger"), {QStringLiteral("127.77.0.8")}, true, QStringLiteral("another-account"));

  // Two peers are added: n2 with its address that has no colon, and n3 with its only, IPv6,
  // address. The self node, the addressless n4 and the other account's x1 are left out. Ids gain
  // an "hs-" prefix and the manual peer stays first.
  EXPECT_EQ(resultOf(TailscaleAuthService::autoRegisterPeers()), 2);
  QList<PeerDevice> peers = BoxwellService::getPeerDevices();
  ASSERT_EQ(peers.size(), 3);
  EXPECT_EQ(peers[0], manual);
  EXPECT_EQ(peers[1], PeerDevice(QStringLiteral("hs-n2"), QStringLiteral("laptop"), QStringLiteral("127.77.0.2")));
  EXPECT_EQ(peers[2], PeerDevice(QStringLiteral("hs-n3"), QStringLiteral("phone"), QStringLiteral("fd7a:115c:a1e0::3")));
  EXPECT_EQ(SyncService::peerDevicesNotifier().value(), peers);

  // An unchanged list: 0 and nothing stored (the list is not even published again).
  BoxwellService::updatePeerDeviceLastSync(QStringLiteral("hs-n2"), QStringLiteral("2026-03-01T09:00:00.000"));
  // The stored n2 now carries a last-sync time that the server does not send. This alone must not
  // count as a change or trigger a publication on the changed signal.
  int publications = 0;
  QObject listener;
  QObject::connect(&SyncService::peerDevicesNotifier(), &ObservableBase::changed, &listener, [&publications] { ++publications; });
  EXPECT_EQ(resultOf(TailscaleAuthService::autoRegisterPeers()), 0);
  EXPECT_EQ(publications, 0);

  // A new address keeps the peer's place and last sync; a device the server dropped leaves.
  addNode(QStringLiteral("n2"), QStringLiteral("laptop"), {QStringLiteral("127.77.0.22")});
  // After n2's address changes and n3 is deleted on the server, the run still returns 0. So the
  // count does not include updates or removals, yet the stored list reflects both.
  ASSERT_EQ(resultOf(TailscaleAuthService::deleteDevice(QStringLiteral("hs-n3"))), true);
  EXPECT_EQ(resultOf(TailscaleAuthService::autoRegisterPeers()), 0);
  peers = BoxwellService::getPeerDevices();
  ASSERT_EQ(peers.size(), 2);
  EXPECT_EQ(peers[0], manual);
  EXPECT_EQ(peers[1], PeerDevice(QStringLiteral("hs-n2"), QStringLiteral("laptop"), QStringLiteral("127.77.0.22"), QStringLiteral("2026-03-01T09:00:00.000")));

  // A failed request gives 0 and leaves the list alone.
  user.server.setDelayMs(0);
  // Clears the delete failure. The /devices route then answers with an unparseable body, and the
  // run must return 0 and leave the stored peers as they were.
  registry().setDeleteFailure(std::nullopt);
  user.server.post(QStringLiteral("/devices"), AppServer::Caller::idToken, [](const AppServer::Request&) {
    AppServer::Reply r;
    r.body = "{broken";
    return r;
  });
  EXPECT_EQ(resultOf(TailscaleAuthService::autoRegisterPeers()), 0);
  EXPECT_EQ(BoxwellService::getPeerDevices(), peers);
}

TEST_F(TailscaleAuthTest, ADeviceIsRemovedOnlyWhenTheServerLetItGo) {
  addNode(QStringLiteral("n7"), QStringLiteral("old laptop"), {QStringLiteral("127.77.0.7")});
  addNode(QStringLiteral("x9"), QStringLiteral("theirs"), {QStringLiteral("127.77.0.9")}, true, QStringLiteral("another-account"));

  // With the delete route answering 500, the service reports false and the node stays in the
  // registry.
  registry().setDeleteFailure(500);
  EXPECT_FALSE(resultOf(TailscaleAuthService::deleteDevice(QStringLiteral("hs-n7"))));
  EXPECT_TRUE(registry().node(QStringLiteral("n7")).has_value());

  registry().setDeleteFailure(std::nullopt);
  EXPECT_TRUE(resultOf(TailscaleAuthService::deleteDevice(QStringLiteral("hs-n7"))));
  EXPECT_FALSE(registry().node(QStringLiteral("n7")).has_value());
  // The request carries the bare node id, without the "hs-" prefix used for the peer id.
  const AppServer::Request& sent = user.server.requests().last();
  EXPECT_EQ(sent.json.value(QStringLiteral("nodeId")).toString(), QStringLiteral("n7"));

  // Another account's device cannot be removed by this user; the server says it knows no such
  // device of theirs.
  EXPECT_TRUE(resultOf(TailscaleAuthService::deleteDevice(QStringLiteral("hs-x9"))));
  // The call still yields true, so true means the server accepted the request, not that a node was
  // removed.
  EXPECT_TRUE(registry().node(QStringLiteral("x9")).has_value());

  // Not signed in: false, no request.
  const int before = user.server.requests().size();
  ASSERT_TRUE(waitForFuture(WindowsGoogleAuthService::signOut()));
  // Signing out and blanking the stored refresh token leave the service with no sign-in to use, so
  // it returns false without sending anything.
  user.secure->setValue(QString::fromLatin1(BoxwellService::kWindowsGoogleRefreshToken), QString());
  EXPECT_FALSE(resultOf(TailscaleAuthService::deleteDevice(QStringLiteral("hs-n8"))));
  EXPECT_EQ(user.server.requests().size(), before);
}

}  // namespace
