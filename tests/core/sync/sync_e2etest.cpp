// test-main: core
// Two devices of one account, each a process of its own (its own data folder, HOME and keyring
// session, its own node on the stand-in bridge), signed in to the Google stand-in and getting
// their auth keys and peers from the app-server stand-in as at start-up, sync a memo with a
// picture, an edit, a deletion and password data both ways; a device of another account reaches
// nothing. Then the same with the app itself running on each device: what each device holds when
// its app starts reaches the other, and the apps leave cleanly when asked to.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpSocket>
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
  // A driver on a data folder of its own.
  Device(const QString& name, const QProcessEnvironment& env) : name_(name) {
    start(env, {QStringLiteral(SYNC_DRIVER_PATH), data_.path()});
    ready_ = next(30000).value("ready").toBool();
  }
  virtual ~Device() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.write("{\"cmd\":\"quit\"}\n");
    process_.closeWriteChannel();  // the end of input ends whatever still runs
    const qint64 group = process_.processId();
    if (!process_.waitForFinished(10000)) {
      ::kill(-static_cast<pid_t>(group), SIGKILL);
      process_.waitForFinished(5000);
    }
    ::kill(-static_cast<pid_t>(group), SIGTERM);  // the session's keyring daemon
  }
  bool ready() const { return ready_; }

  QJsonObject call(const QJsonObject& command, int timeoutMs = 60000) {
    send(QJsonDocument(command).toJson(QJsonDocument::Compact));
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

 protected:
  explicit Device(const QString& name) : name_(name) {}
  void start(const QProcessEnvironment& env, const QStringList& arguments) {
    process_.setProcessEnvironment(env);
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Its own process group, so that ending it ends the keyring session and all it runs too.
    process_.setChildProcessModifier([] { setpgid(0, 0); });
    process_.start(QStringLiteral(KEYRING_WRAPPER), arguments);
    if (!process_.waitForStarted(10000)) ADD_FAILURE() << name_.toStdString() << ": did not start";
  }
  void send(const QByteArray& line) { process_.write(line + '\n'); }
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

// A device on which the app itself syncs. Its data folder (its HOME's Documents folder) is set up
// and read by the driver while the app is not running, as the app keeps the store to itself.
class AppDevice : public Device {
 public:
  AppDevice(const QString& name, const QProcessEnvironment& env) : Device(name) {
    start(env, {QStringLiteral(APP_DEVICE_SCRIPT), QStringLiteral(SYNC_DRIVER_PATH), QStringLiteral(APP_PATH)});
    dataFolder_ = next(30000).value("home").toString() + "/Documents";
  }
  QString dataFolder() const { return dataFolder_; }

  bool openDriver() {
    send("driver");
    return next(30000).value("ready").toBool();
  }
  bool closeDriver() {
    send("{\"cmd\":\"quit\"}");
    return next(30000).value("driver") == "ended";
  }
  bool startApp() {
    send("app");
    return next(30000).value("app") == "started";
  }
  // The app is asked to leave; its exit code (-1 when nothing came back).
  int stopApp() {
    send("stop");
    const QJsonObject r = next(60000);
    return r.value("app") == "stopped" ? r.value("code").toInt() : -1;
  }

 private:
  QString dataFolder_;
};

// Whether a file of `folder` holds exactly `bytes`.
bool holdsFile(const QString& folder, const QByteArray& bytes) {
  for (const QFileInfo& info : QDir(folder).entryInfoList(QDir::Files)) {
    QFile f(info.filePath());
    if (info.size() == bytes.size() && f.open(QIODevice::ReadOnly) && f.readAll() == bytes) return true;
  }
  return false;
}

// Whether something listens on the mesh sync port of `ip` (a bare connection the listener drops).
bool listening(const QString& ip) {
  QTcpSocket socket;
  socket.connectToHost(ip, 19023);
  const bool up = socket.waitForConnected(500);
  socket.abort();
  return up;
}

// The servers of the outside world, in this process: Google and the app server.
class SyncDevicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    google.setClientSecret(GoogleConfig::clientSecret());  // what the app was built with
    ASSERT_TRUE(google.listen());
    google.installAsGoogle();
    ASSERT_TRUE(server.listen());

    env.insert("TAVIO_API_BASE_URL", server.baseUrl());
    env.insert("TAVIO_API_KEY", server.apiKey());
    env.insert("TAVIO_CONTROL_URL", server.baseUrl() + QLatin1String(DeviceRegistry::kControlPath));
    env.insert("TAVIO_UPDATE_MANIFEST_URL", server.baseUrl() + "/no-update-here");
    env.insert("TAVIO_GOOGLE_AUTH_URL", GoogleConfig::authorizationEndpoint().toString());
    env.insert("TAVIO_GOOGLE_TOKEN_URL", GoogleConfig::tokenEndpoint().toString());
    env.insert("TAVIO_GOOGLE_USERINFO_URL", GoogleConfig::userInfoEndpoint().toString());
    env.insert("TAVIO_GOOGLE_JWKS_URL", GoogleConfig::jwksEndpoint().toString());
    env.insert("TAVIO_GOOGLE_API_ROOT", GoogleConfig::apiRoot().toString());
    env.insert("TAVIO_GOOGLE_CLIENT_ID", google.clientId());
    env.insert("QT_QPA_PLATFORM", "offscreen");
  }

  GoogleStandIn google;
  AppServer server;
  AppServerRoutes routes{server};
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
};

TEST_F(SyncDevicesTest, MemosPicturesEditsDeletionsAndPasswordsReachTheOtherDeviceOnly) {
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


TEST_F(SyncDevicesTest, TwoRunningAppsSyncWhatEachHeldAndLeaveWhenAsked) {
  const QString tokenA = google.issueRefreshToken(), tokenB = google.issueRefreshToken();
  AppDevice a("A", env), b("B", env);
  ASSERT_FALSE(a.dataFolder() == "/Documents" || b.dataFolder() == "/Documents");

  // Sync is turned on once on each (sign-in, auth key, node, peers), and each writes a memo
  // with a picture; from then on the app does everything itself.
  const QByteArray pictureA(200 * 1024, 'a'), pictureB(120 * 1024, 'b');
  QString ipA;
  for (auto [device, token, id, picture] : {std::tuple{&a, tokenA, "from-a", &pictureA}, std::tuple{&b, tokenB, "from-b", &pictureB}}) {
    ASSERT_TRUE(device->openDriver());
    ASSERT_TRUE(device->call({{"cmd", "signIn"}, {"refreshToken", token}}).value("ok").toBool());
    const QJsonObject up = device->call({{"cmd", "start"}});
    ASSERT_EQ(up.value("status"), "connected") << up.value("error").toString().toStdString();
    if (device == &a) ipA = ipOf(up);
    device->call({{"cmd", "add"}, {"id", id}, {"text", QString("written on ") + id}, {"picture", QString(picture->toBase64())}});
    ASSERT_TRUE(device->closeDriver());
  }

  // A's app comes up and listens; B's app then starts a pass with A as it connects.
  ASSERT_TRUE(a.startApp());
  ASSERT_TRUE(QTest::qWaitFor([&] { return listening(ipA); }, 60000)) << "A's app never listened";
  ASSERT_TRUE(b.startApp());
  const QString picturesA = a.dataFolder() + "/memo_images", picturesB = b.dataFolder() + "/memo_images";
  EXPECT_TRUE(QTest::qWaitFor([&] { return holdsFile(picturesB, pictureA) && holdsFile(picturesA, pictureB); }, 90000))
      << "the pictures did not cross";
  EXPECT_EQ(b.stopApp(), 0);
  EXPECT_EQ(a.stopApp(), 0);

  const QString shaA = QString::fromLatin1(Crypto::sha256(pictureA).toHex());
  const QString shaB = QString::fromLatin1(Crypto::sha256(pictureB).toHex());
  for (auto [device, expected] : {std::pair{&a, QJsonArray{shaA}}, std::pair{&b, QJsonArray{shaB}}}) {
    ASSERT_TRUE(device->openDriver());
    const QJsonObject held = device->call({{"cmd", "dump"}});
    EXPECT_EQ(memoOf(held, "from-a").value("pictures"), QJsonArray{shaA});
    EXPECT_EQ(memoOf(held, "from-b").value("pictures"), QJsonArray{shaB});
    EXPECT_EQ(memoOf(held, "from-a").value("content"), "written on from-a");
    EXPECT_EQ(held.value("memos").toArray().size(), 2);
    ASSERT_TRUE(device->closeDriver());
  }

  // An edit on A (with a new picture) and a deletion on B, made while the apps were closed,
  // cross when the apps run again.
  const QByteArray pictureA2(150 * 1024, 'c');
  ASSERT_TRUE(a.openDriver());
  a.call({{"cmd", "edit"}, {"id", "from-a"}, {"newId", "from-a-2"}, {"text", "edited on a"}, {"picture", QString(pictureA2.toBase64())}});
  ASSERT_TRUE(a.closeDriver());
  ASSERT_TRUE(b.openDriver());
  EXPECT_TRUE(b.call({{"cmd", "delete"}, {"id", "from-b"}}).value("ok").toBool());
  ASSERT_TRUE(b.closeDriver());
  ASSERT_TRUE(a.startApp());
  ASSERT_TRUE(QTest::qWaitFor([&] { return listening(ipA); }, 60000)) << "A's app never listened";
  ASSERT_TRUE(b.startApp());
  EXPECT_TRUE(QTest::qWaitFor([&] { return holdsFile(picturesB, pictureA2); }, 90000)) << "the edit did not cross";
  EXPECT_EQ(b.stopApp(), 0);
  EXPECT_EQ(a.stopApp(), 0);

  const QString shaA2 = QString::fromLatin1(Crypto::sha256(pictureA2).toHex());
  for (AppDevice* device : {&a, &b}) {
    ASSERT_TRUE(device->openDriver());
    const QJsonObject held = device->call({{"cmd", "dump"}});
    EXPECT_EQ(memoOf(held, "from-a-2").value("pictures"), QJsonArray{shaA2});
    EXPECT_EQ(memoOf(held, "from-a-2").value("originId"), "from-a");
    EXPECT_EQ(held.value("memos").toArray().size(), 1) << "the old version or the deleted memo is still there";
    EXPECT_TRUE(held.value("tombstones").toObject().contains("from-a"));
    EXPECT_TRUE(held.value("tombstones").toObject().contains("from-b"));
    ASSERT_TRUE(device->closeDriver());
  }
}

}  // namespace
