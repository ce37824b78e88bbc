// test-main: widgets
#include "ui/app/app_startup.h"

#include <gtest/gtest.h>

#include <QPromise>
#include <QTest>
#include <stdexcept>

#include "core/base/futures.h"
#include "core/media/media_service.h"
#include "support/fresh_state.h"
#include "support/future_wait.h"
#include "ui/kit/system_file_picker.h"

#include <QFileDialog>
#include <QTemporaryDir>

namespace {

using Calls = std::vector<std::string>;

// Fakes for every step; each records its name. Background members can be held open with a
// promise or made to fail.
struct Fake {
  // Every step appends a name here in call order; tests compare the whole sequence or search it.
  Calls calls;
  std::vector<QString> logs;
  std::optional<QString> locale;
  QString themeMode = QStringLiteral("dark");
  bool bridge = false;
  bool meshEnabled = false;
  std::optional<QString> storedKey;
  bool signedIn = true;
  std::map<std::string, QFuture<void>> results;  // member name -> its future (default: ready)
  QFuture<QString> obtained = Futures::ready(QStringLiteral("new-key"));
  std::string failBeforeView;  // name of a start-up step that throws

  // Records the name and returns the future stored under it, or a finished one, so a background
  // step succeeds at once unless the test arranged otherwise.
  QFuture<void> result(const std::string& name) {
    calls.push_back(name);
    auto it = results.find(name);
    return it == results.end() ? Futures::ready() : it->second;
  }
  // For the synchronous steps. The name is recorded before the throw, so a failing step is the
  // last entry in calls.
  void sync(const std::string& name) {
    calls.push_back(name);
    if (name == failBeforeView) throw std::runtime_error(name + " failed");
  }

  // Each lambda captures this, so the Fake must outlive the AppStartup holding these steps.
  AppStartup::Steps steps() {
    AppStartup::Steps s;
    s.initStore = [this] {
      calls.push_back("initStore");
      return Futures::delay(30);  // awaited: nothing else may start before it ends
    };
    s.initPaths = [this] { sync("initPaths"); };
    s.initSecurity = [this] {
      calls.push_back("initSecurity");
      // initSecurity fails through its returned future rather than by throwing, so both ways a
      // step can fail are exercised.
      if (failBeforeView == "initSecurity") return Futures::failedWith(std::runtime_error("no key state"));
      return Futures::delay(10);
    };
    s.migratePeerIp = [this] { sync("migratePeerIp"); };
    s.readThemeMode = [this] {
      calls.push_back("readThemeMode");
      return themeMode;
    };
    s.applyThemeMode = [this](const QString& m) { calls.push_back("theme:" + m.toStdString()); };
    s.readLocale = [this] {
      calls.push_back("readLocale");
      return locale;
    };
    // A missing locale would print as "-", but NoStoredLocaleLeavesTheSystemLanguage expects no
    // locale: entry at all in that case.
    s.applyLocale = [this](const std::optional<QString>& c) { calls.push_back("locale:" + c.value_or("-").toStdString()); };
    s.initBindings = [this] { sync("initBindings"); };
    s.startRootView = [this] {
      calls.push_back("startRootView");
      return std::make_unique<QWidget>();
    };
    // signIn, update and linkPreviews are the background group's members; their recorded names are
    // the keys into results.
    s.signInSilently = [this] { return result("signIn"); };
    s.checkForUpdate = [this] { return result("update"); };
    s.initLinkPreviews = [this] { return result("linkPreviews"); };
    s.bridgeLoaded = [this] { return bridge; };
    s.tailscaleEnabled = [this] { return meshEnabled; };
    s.storedAuthKey = [this] {
      calls.push_back("storedAuthKey");
      return storedKey;
    };
    s.obtainAuthKey = [this] {
      calls.push_back("obtainAuthKey");
      return obtained;
    };
    // The key is part of the recorded name, so a test that fails a store or connect must key
    // results on the exact name, such as storeAuthKey:new-key.
    s.storeAuthKey = [this](const QString& k) { return result("storeAuthKey:" + k.toStdString()); };
    s.connectMesh = [this](const QString& k) { return result("connect:" + k.toStdString()); };
    s.registerPeers = [this] { return result("registerPeers"); };
    s.signedInToGoogle = [this] {
      calls.push_back("signedIn?");
      return signedIn;
    };
    s.connectWebRtc = [this] { calls.push_back("webrtc"); };
    s.log = [this](const QString& line) { logs.push_back(line); };
    return s;
  }
};

// Keeps the event loop running while it waits up to 3000 ms; returns false if the future is still
// unfinished then.
bool finished(const QFuture<void>& f) { return QTest::qWaitFor([&] { return f.isFinished(); }, 3000); }

bool contains(const Calls& calls, const std::string& name) {
  return std::find(calls.begin(), calls.end(), name) != calls.end();
}

TEST(AppStartup, StepsRunInOrderEachAwaitedThenTheBackgroundGroup) {
  Fake fake;
  fake.locale = QStringLiteral("ko");
  AppStartup startup(fake.steps());
  QFuture<void> run = startup.run();
  EXPECT_EQ(fake.calls, Calls{"initStore"});  // the next step waits for the store
  ASSERT_TRUE(finished(run));
  ASSERT_TRUE(finished(startup.backgroundFinished()));
  // The expected order runs through the awaited steps up to startRootView, then the background
  // members, then the sign-in check and WebRTC. No mesh calls appear because the fake's bridge is
  // off by default.
  const Calls expected{"initStore", "initPaths", "initSecurity", "migratePeerIp", "readThemeMode", "theme:dark",
                       "readLocale", "locale:ko", "initBindings", "startRootView", "signIn", "update",
                       "linkPreviews", "signedIn?", "webrtc"};
  EXPECT_EQ(fake.calls, expected);
  EXPECT_NE(startup.rootView(), nullptr);
  EXPECT_TRUE(fake.logs.empty());
}

TEST(AppStartup, NoStoredLocaleLeavesTheSystemLanguage) {
  Fake fake;
  AppStartup startup(fake.steps());
  ASSERT_TRUE(finished(startup.run()));
  EXPECT_TRUE(contains(fake.calls, "readLocale"));
  // rfind(prefix, 0) == 0 is a prefix test: no call may start with locale:.
  for (const auto& c : fake.calls) EXPECT_NE(c.rfind("locale:", 0), 0u) << c;
}

TEST(AppStartup, AFailureBeforeTheRootViewStopsStartUp) {
  // Covers a throwing synchronous step before and after the awaited initSecurity, and a failed
  // future from initSecurity itself.
  for (const std::string failing : {"initPaths", "initSecurity", "migratePeerIp"}) {
    SCOPED_TRACE(failing);
    Fake fake;
    fake.failBeforeView = failing;
    AppStartup startup(fake.steps());
    QFuture<void> run = startup.run();
    ASSERT_TRUE(finished(run));
    // The failure reaches the caller through the run future, whose waitForFinished rethrows it.
    EXPECT_THROW(run.waitForFinished(), std::runtime_error);
    EXPECT_EQ(fake.calls.back(), failing);
    EXPECT_FALSE(contains(fake.calls, "startRootView"));
    EXPECT_FALSE(contains(fake.calls, "signIn"));
    EXPECT_EQ(startup.rootView(), nullptr);
  }
}

// signIn stays pending on a promise while update and linkPreviews fail at once, so the test can
// check that nothing is logged before the last member ends.
TEST(AppStartup, ABackgroundFailureIsLoggedOnceAfterEveryMemberFinished) {
  Fake fake;
  QPromise<void> signIn;
  signIn.start();
  fake.results["signIn"] = signIn.future();
  fake.results["update"] = Futures::failedWith(std::runtime_error("manifest unreachable"));
  fake.results["linkPreviews"] = Futures::failedWith(std::runtime_error("linkCache locked"));
  AppStartup startup(fake.steps());
  ASSERT_TRUE(finished(startup.run()));  // start-up does not wait for the group
  // Gives queued continuations 20 ms to run, so an early log would show in the next check.
  QTest::qWait(20);
  EXPECT_TRUE(fake.logs.empty()) << "logged before the last member finished";
  EXPECT_FALSE(startup.backgroundFinished().isFinished());
  signIn.finish();
  ASSERT_TRUE(finished(startup.backgroundFinished()));
  // Two members failed, yet exactly one line is logged, carrying the update failure's message.
  EXPECT_EQ(fake.logs, std::vector<QString>{QStringLiteral("[main] background init error: manifest unreachable")});
  // After a member fails, WebRTC is skipped even though the fake reports signed in.
  EXPECT_FALSE(contains(fake.calls, "webrtc"));
}

// The mesh task and the WebRTC decision, case by case.
TEST(AppStartup, MeshTaskAndWebRtcRules) {
  // Each row sets the fake's inputs and the mesh calls expected, plus whether WebRTC runs and
  // whether a failure is logged.
  struct Case {
    const char* name;
    bool bridge, enabled, signedIn;
    std::optional<QString> storedKey;
    bool obtainFails, storeFails, connectFails;
    Calls expectedMesh;  // mesh calls, in order
    bool webrtc;
    bool logged;
  };
  const QString stored = QStringLiteral("stored-key");
  // Only a failed connect fails the group, which logs it and skips WebRTC. A failed key request or
  // key store ends the mesh steps quietly and leaves WebRTC running. An empty stored key leads to
  // a key request, the same as no key.
  const Case cases[] = {
      {"no bridge: no mesh task even when enabled", false, true, true, std::nullopt, false, false, false, {}, true, false},
      {"bridge but disabled", true, false, true, std::nullopt, false, false, false, {}, true, false},
      {"stored key: no key is requested", true, true, true, stored, false, false, false,
       {"storedAuthKey", "connect:stored-key", "registerPeers"}, true, false},
      {"empty stored key counts as none", true, true, true, QString(), false, false, false,
       {"storedAuthKey", "obtainAuthKey", "storeAuthKey:new-key", "connect:new-key", "registerPeers"}, true, false},
      {"key service unreachable ends quietly", true, true, true, std::nullopt, true, false, false,
       {"storedAuthKey", "obtainAuthKey"}, true, false},
      {"storing the key fails: quiet too", true, true, true, std::nullopt, false, true, false,
       {"storedAuthKey", "obtainAuthKey", "storeAuthKey:new-key"}, true, false},
      {"connect failing fails the group", true, true, true, stored, false, false, true,
       {"storedAuthKey", "connect:stored-key"}, false, true},
      {"not signed in: no WebRTC", false, false, false, std::nullopt, false, false, false, {}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fake fake;
    fake.bridge = c.bridge;
    fake.meshEnabled = c.enabled;
    fake.signedIn = c.signedIn;
    fake.storedKey = c.storedKey;
    // The obtained future fails, so no storeAuthKey call follows.
    if (c.obtainFails) fake.obtained = Futures::failedWith<QString>(std::runtime_error("Tailscale auth failed: 503"));
    if (c.storeFails) fake.results["storeAuthKey:new-key"] = Futures::failedWith(std::runtime_error("keyring locked"));
    // Keyed on stored-key because the only row that sets connectFails provides that stored key.
    if (c.connectFails) fake.results["connect:stored-key"] = Futures::failedWith(std::runtime_error("mkdir failed"));
    AppStartup startup(fake.steps());
    ASSERT_TRUE(finished(startup.run()));
    ASSERT_TRUE(finished(startup.backgroundFinished()));
    // Keeps only the mesh calls, so the order of the other steps does not affect this comparison.
    Calls mesh;
    for (const auto& call : fake.calls) {
      if (call == "storedAuthKey" || call == "obtainAuthKey" || call == "registerPeers" ||
          call.rfind("storeAuthKey:", 0) == 0 || call.rfind("connect:", 0) == 0) {
        mesh.push_back(call);
      }
    }
    EXPECT_EQ(mesh, c.expectedMesh);
    EXPECT_EQ(contains(fake.calls, "webrtc"), c.webrtc);
    if (c.logged) {
      EXPECT_EQ(fake.logs, std::vector<QString>{QStringLiteral("[main] background init error: mkdir failed")});
    } else {
      EXPECT_TRUE(fake.logs.empty());
    }
  }
}

}  // namespace

// The app's own start-up installs the system file dialog as the media picker (without it the
// attach menu's "File" did nothing); cancelling that dialog answers no files.
TEST(AppStartup, TheDefaultStartUpInstallsTheSystemFilePicker) {
  // Uses the real default steps on a fresh store in a temporary folder; MediaService is reset
  // before and after, so the picker does not carry over to other tests.
  QTemporaryDir dir;
  ASSERT_TRUE(FreshState::open(dir.path()));
  MediaService::resetForTest();
  ASSERT_FALSE(MediaService::hasFilePicker());
  // Of the default steps only initSecurity runs, and that alone installs the picker.
  ASSERT_TRUE(waitForFuture(AppStartup::defaultSteps().initSecurity()));
  EXPECT_TRUE(MediaService::hasFilePicker());

  QFuture<MediaImportResult> picked = MediaService::pickAnyFiles();
  // Waits until the picker has a dialog open, then checks that it asks for one or more existing
  // files.
  ASSERT_TRUE(QTest::qWaitFor([] { return SystemFilePicker::openDialogForTest() != nullptr; }));
  EXPECT_EQ(SystemFilePicker::openDialogForTest()->fileMode(), QFileDialog::ExistingFiles);
  // Rejecting stands for the user cancelling; the pick future then finishes with no files.
  SystemFilePicker::openDialogForTest()->reject();
  ASSERT_TRUE(waitForFuture(picked));
  EXPECT_TRUE(picked.result().files.isEmpty());
  MediaService::resetForTest();
  FreshState::close();
}
