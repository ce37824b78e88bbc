// test-main: core
// Two devices of one account, each a process of its own (its own data folder, HOME and keyring
// session, its own node on the stand-in bridge), signed in to the Google stand-in and getting
// their auth keys and peers from the app-server stand-in as at start-up, sync a memo with a
// picture, an edit, a deletion and password data both ways; a device of another account reaches
// nothing.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <signal.h>
#include <unistd.h>

#include "core/base/crypto.h"
#include "core/google/google_config.h"
#include "support/app_server/app_server.h"
#include "support/app_server/app_server_routes.h"
#include "support/google/google_stand_in.h"

namespace {

class Device {
 public:
  Device(const QString& name, const QProcessEnvironment& env) : name_(name) {
    process_.setProcessEnvironment(env);
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Its own process group, so that ending it ends the keyring session and the driver too.
    process_.setChildProcessModifier([] { setpgid(0, 0); });
    process_.start(QStringLiteral(KEYRING_WRAPPER), {QStringLiteral(SYNC_DRIVER_PATH), data_.path()});
    ready_ = process_.waitForStarted(10000) && next(30000).value("ready").toBool();
  }
  ~Device() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.write("{\"cmd\":\"quit\"}\n");
    const qint64 group = process_.processId();
    if (!process_.waitForFinished(10000)) {
      ::kill(-static_cast<pid_t>(group), SIGKILL);
      process_.waitForFinished(5000);
    }
    ::kill(-static_cast<pid_t>(group), SIGTERM);  // the session's keyring daemon
  }
  bool ready() const { return ready_; }

  QJsonObject call(const QJsonObject& command, int timeoutMs = 60000) {
    process_.write(QJsonDocument(command).toJson(QJsonDocument::Compact) + '\n');
    return next(timeoutMs);
  }
  // Dumps until `wanted` holds (bounded); the last dump.
  QJsonObject dumpUntil(const std::function<bool(const QJsonObject&)>& wanted, int timeoutMs = 30000) {
    QJsonObject last;
    QTest::qWaitFor([&] {
      last = call({{"cmd", "dump"}});
      return wanted(last);
    }, timeoutMs);
    return last;
  }

 private:
  QJsonObject next(int timeoutMs) {
    if (!QTest::qWaitFor([&] { return process_.canReadLine() || process_.state() == QProcess::NotRunning; }, timeoutMs)) {
      ADD_FAILURE() << name_.toStdString() << ": no answer";
      return {};
    }
    return QJsonDocument::fromJson(process_.readLine()).object();
  }

  QString name_;
  QTemporaryDir data_;
  QProcess process_;
  bool ready_ = false;
};

QJsonObject memoOf(const QJsonObject& dump, const QString& id) {
  for (const QJsonValue& m : dump.value("memos").toArray()) {
    if (m.toObject().value("id") == id) return m.toObject();
  }
  return {};
}

QString ipOf(const QJsonObject& connected) { return connected.value("ips").toString().section(',', 0, 0); }

TEST(SyncTwoDevicesTest, MemosPicturesEditsDeletionsAndPasswordsReachTheOtherDeviceOnly) {
  GoogleStandIn google;
  google.setClientSecret(GoogleConfig::clientSecret());  // what the app was built with
  ASSERT_TRUE(google.listen());
  google.installAsGoogle();
  AppServer server;
  AppServerRoutes routes(server);
  ASSERT_TRUE(server.listen());

  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("TAVIO_API_BASE_URL", server.baseUrl());
  env.insert("TAVIO_API_KEY", server.apiKey());
  env.insert("TAVIO_CONTROL_URL", server.baseUrl() + QLatin1String(DeviceRegistry::kControlPath));
  env.insert("TAVIO_GOOGLE_AUTH_URL", GoogleConfig::authorizationEndpoint().toString());
  env.insert("TAVIO_GOOGLE_TOKEN_URL", GoogleConfig::tokenEndpoint().toString());
  env.insert("TAVIO_GOOGLE_USERINFO_URL", GoogleConfig::userInfoEndpoint().toString());
  env.insert("TAVIO_GOOGLE_JWKS_URL", GoogleConfig::jwksEndpoint().toString());
  env.insert("TAVIO_GOOGLE_API_ROOT", GoogleConfig::apiRoot().toString());
  env.insert("TAVIO_GOOGLE_CLIENT_ID", google.clientId());

  const QString tokenA = google.issueRefreshToken(), tokenB = google.issueRefreshToken();
  GoogleStandIn::Account other = google.account();
  other.id = "another-account";
  other.email = "someone.else@example.com";
  google.setAccount(other);
  const QString tokenC = google.issueRefreshToken();

  Device a("A", env), b("B", env), stranger("C", env);
  ASSERT_TRUE(a.ready() && b.ready() && stranger.ready());
  ASSERT_TRUE(a.call({{"cmd", "signIn"}, {"refreshToken", tokenA}}).value("ok").toBool());
  ASSERT_TRUE(b.call({{"cmd", "signIn"}, {"refreshToken", tokenB}}).value("ok").toBool());
  ASSERT_TRUE(stranger.call({{"cmd", "signIn"}, {"refreshToken", tokenC}}).value("ok").toBool());

  // Start-up on each: an auth key from the server, the node, the server's devices as peers.
  const QJsonObject upA = a.call({{"cmd", "start"}});
  ASSERT_EQ(upA.value("status"), "connected") << upA.value("error").toString().toStdString();
  const QJsonObject upB = b.call({{"cmd", "start"}});
  ASSERT_EQ(upB.value("status"), "connected") << upB.value("error").toString().toStdString();
  const QJsonObject upC = stranger.call({{"cmd", "start"}});
  ASSERT_EQ(upC.value("status"), "connected") << upC.value("error").toString().toStdString();
  ASSERT_EQ(upB.value("peers").toArray().size(), 1);
  EXPECT_EQ(upB.value("peers").toArray()[0].toObject().value("tailscaleIp"), ipOf(upA));
  EXPECT_TRUE(upC.value("peers").toArray().isEmpty()) << "another account's devices became peers";
  // A learns of B on its next refresh.
  const QJsonObject refreshedA = a.call({{"cmd", "refresh"}});
  ASSERT_EQ(refreshedA.value("peers").toArray().size(), 1);
  EXPECT_EQ(refreshedA.value("peers").toArray()[0].toObject().value("tailscaleIp"), ipOf(upB));

  // A memo with a picture and a secured part, from A to B, with A's password data.
  const QByteArray picture(300 * 1024, 'q');
  const QString pictureSha = QString::fromLatin1(Crypto::sha256(picture).toHex());
  ASSERT_TRUE(a.call({{"cmd", "password"}, {"password", "first secret"}}).value("ok").toBool());
  a.call({{"cmd", "add"}, {"id", "m1"}, {"text", "hello"}, {"secret", "PIN 4321"}, {"picture", QString(picture.toBase64())}});
  EXPECT_EQ(a.call({{"cmd", "sync"}}).value("result"), "ok");
  QJsonObject onB = b.dumpUntil([&](const QJsonObject& d) { return memoOf(d, "m1").value("pictures") == QJsonArray{pictureSha}; });
  EXPECT_EQ(memoOf(onB, "m1").value("content"), "hello {{SECURED:0}}");
  EXPECT_EQ(memoOf(onB, "m1").value("pictures"), QJsonArray{pictureSha});
  EXPECT_EQ(onB.value("security"), "recovery");
  ASSERT_TRUE(b.call({{"cmd", "unlock"}, {"password", "first secret"}}).value("ok").toBool());
  EXPECT_EQ(memoOf(b.call({{"cmd", "dump"}}), "m1").value("secrets"), QJsonArray{"PIN 4321"});

  // An edit on B replaces A's version; B's new password reaches A.
  ASSERT_TRUE(b.call({{"cmd", "changePassword"}, {"old", "first secret"}, {"new", "second secret"}}).value("ok").toBool());
  b.call({{"cmd", "edit"}, {"id", "m1"}, {"newId", "m2"}, {"text", "hello again"}});
  EXPECT_EQ(b.call({{"cmd", "sync"}}).value("result"), "ok");
  QJsonObject onA = a.dumpUntil([&](const QJsonObject& d) { return !memoOf(d, "m2").isEmpty() && memoOf(d, "m1").isEmpty(); });
  EXPECT_EQ(memoOf(onA, "m2").value("originId"), "m1");
  EXPECT_TRUE(memoOf(onA, "m1").isEmpty());
  EXPECT_TRUE(onA.value("tombstones").toObject().contains("m1"));
  onA = a.dumpUntil([](const QJsonObject& d) { return d.value("security") == "recovery"; });
  EXPECT_EQ(onA.value("security"), "recovery") << "the newer password data was not adopted";
  EXPECT_FALSE(a.call({{"cmd", "unlock"}, {"password", "first secret"}}).value("ok").toBool());
  EXPECT_TRUE(a.call({{"cmd", "unlock"}, {"password", "second secret"}}).value("ok").toBool());

  // A deletion on A reaches B.
  a.call({{"cmd", "delete"}, {"id", "m2"}});
  EXPECT_EQ(a.call({{"cmd", "sync"}}).value("result"), "ok");
  onB = b.dumpUntil([](const QJsonObject& d) { return memoOf(d, "m2").isEmpty(); });
  EXPECT_TRUE(memoOf(onB, "m2").isEmpty());
  EXPECT_TRUE(onB.value("memos").toArray().isEmpty());

  // The device of another account, even told A's address, reaches nothing, and A hears nothing.
  const int completedOnA = a.call({{"cmd", "dump"}}).value("completed").toInt();
  stranger.call({{"cmd", "peer"}, {"id", "hs-a"}, {"name", "A"}, {"ip", ipOf(upA)}});
  stranger.call({{"cmd", "add"}, {"id", "intruder"}, {"text", "let me in"}});
  EXPECT_EQ(stranger.call({{"cmd", "sync"}}).value("result"), "failed");
  const QJsonObject finalA = a.call({{"cmd", "dump"}});
  EXPECT_TRUE(memoOf(finalA, "intruder").isEmpty());
  EXPECT_EQ(finalA.value("completed").toInt(), completedOnA);
  EXPECT_EQ(stranger.call({{"cmd", "dump"}}).value("memos").toArray().size(), 1);
}

}  // namespace
