// test-main: core
// The update check against the update server's stand-in: a real store, the app's temporary
// folder, real downloads over loopback HTTP and a real installer process.
#include "core/update/update_service.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include "core/base/clock.h"
#include "core/platform/app_temp_directory.h"
#include "core/server/api_config.h"
#include "core/store/boxwell_service.h"
#include "support/app_server/app_server.h"
#include "support/app_server/update_routes.h"
#include "support/fresh_state.h"
#include "support/future_wait.h"

namespace {

// Request paths counted with server.count, so each test can tell how often the manifest and
// installer were fetched.
const QString kManifest = QStringLiteral("/download/latest.json");
const QString kInstaller = QStringLiteral("/download/Tavio_Setup.exe");

// SetUp opens a fresh store, points the app's temporary folder and the manifest URL at this test's
// folder and server, then resets UpdateService and shortens its timeouts. TearDown undoes the
// global overrides so later tests start clean.
class UpdateCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(home.isValid() && temp.isValid());
    ASSERT_TRUE(FreshState::open(home.path()));
    AppTempDirectory::setPathForTest(temp.path());
    ASSERT_TRUE(server.listen());
    ApiConfig::setUpdateManifestUrl(UpdateRoutes::manifestUrl(server));
    UpdateService::resetForTest();
    UpdateService::setTimeoutsForTest(400, 5000, 2000);
    // The installer is expected under this name directly in the temporary folder.
    target = QDir(temp.path()).filePath(QStringLiteral("Tavio_Setup.exe"));
  }
  void TearDown() override {
    UpdateService::resetForTest();
    ApiConfig::resetForTest();
    AppTempDirectory::setPathForTest({});
    FreshState::close();
  }

  // Waits up to 10 seconds for the check to finish. The service must no longer report a check in
  // progress.
  void check() {
    auto f = UpdateService::checkForUpdate();
    ASSERT_TRUE(waitForFuture(f, 10000));
    EXPECT_FALSE(UpdateService::isChecking());
  }
  std::optional<QString> offered() const {
    const auto info = UpdateService::updateReady().value();
    return info ? std::optional<QString>(info->version) : std::nullopt;
  }
  static QByteArray read(const QString& path) {
    QFile f(path);
    // A missing file reads as "<missing>", so it never equals expected bytes.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
  }
  static void write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
  }
  // Hidden files are listed too, so a leftover partial download would show up.
  QStringList folder() const { return QDir(temp.path()).entryList(QDir::Files | QDir::Hidden); }

  QTemporaryDir home;
  QTemporaryDir temp;  // the app's temporary folder: directly in the system's, private
  AppServer server;
  UpdateRoutes routes{server};
  // The fake clock is fixed, so last-check times can be compared exactly against Clock::nowMs().
  Clock::ScopedFake clock{DateTime::local(2026, 12, 16, 12, 0)};
  QString target;
};

TEST_F(UpdateCheckTest, FindsDownloadsVerifiesAndStartsTheUpdate) {
  check();
  EXPECT_EQ(offered(), QStringLiteral("1.5.0"));
  const UpdateInfo info = *UpdateService::updateReady().value();
  EXPECT_EQ(info.build, 24);
  EXPECT_EQ(info.releaseNotesEn, QStringLiteral("Faster"));
  EXPECT_EQ(read(target), UpdateRoutes::installer());
  EXPECT_EQ(folder(), QStringList{"Tavio_Setup.exe"});  // no part file left
  // The downloaded installer must not be readable by group or others, nor writable by others.
  EXPECT_EQ(QFileInfo(target).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteOther), 0);
  EXPECT_EQ(BoxwellService::getLastUpdateCheck()->millisecondsSinceEpoch(), Clock::nowMs());

  // Install: the real program is started with exactly the three switches, then the app quits.
  int quits = 0;
  // The quit request is counted instead of ending the test process.
  UpdateService::setQuitRequester([&quits] { ++quits; });
  auto install = UpdateService::installUpdate();
  ASSERT_TRUE(waitForFuture(install));
  EXPECT_EQ(quits, 1);
  const QString args = target + QStringLiteral(".args");
  // The started program writes its arguments one per line next to itself. It runs separately, so
  // the test polls until three lines appear.
  ASSERT_TRUE(QTest::qWaitFor([&] { return read(args).count('\n') == 3; }, 5000)) << read(args).toStdString();
  EXPECT_EQ(read(args), "/SILENT\n/CLOSEAPPLICATIONS\n/RESTARTAPPLICATIONS\n");
}

// At 23h59m since the last check there is no request. After one more minute (exactly 24 hours)
// there is one. An immediate repeat makes none. A last-check time in the future counts as due, and
// it is then reset to now.
TEST_F(UpdateCheckTest, ChecksOncePerDayAndAfterTheClockWentBack) {
  const DateTime start = Clock::now();
  BoxwellService::setLastUpdateCheck(start.addSeconds(-(23 * 3600 + 59 * 60)));
  check();
  EXPECT_EQ(server.count(kManifest), 0);

  clock.advanceMs(60 * 1000);  // now 24 hours
  check();
  EXPECT_EQ(server.count(kManifest), 1);
  check();  // just checked
  EXPECT_EQ(server.count(kManifest), 1);

  BoxwellService::setLastUpdateCheck(Clock::now().addSeconds(3 * 86400));  // a future time
  check();
  EXPECT_EQ(server.count(kManifest), 2);
  EXPECT_EQ(BoxwellService::getLastUpdateCheck()->millisecondsSinceEpoch(), Clock::nowMs());
}

// Each step moves the clock a full interval so the daily gate never blocks the check. Build 23 is
// not offered. Build 24 is blocked while its version string 1.5.0 is skipped. Version 1.5.1 at the
// same build is offered.
TEST_F(UpdateCheckTest, OffersOnlyNewerBuildsThatAreNotSkipped) {
  routes.build = 23;
  check();
  EXPECT_FALSE(offered());
  EXPECT_EQ(server.count(kInstaller), 0);

  routes.build = 24;
  BoxwellService::setSkippedVersion(QStringLiteral("1.5.0"));
  clock.advanceMs(UpdateService::kCheckIntervalMs);
  check();
  EXPECT_FALSE(offered());
  EXPECT_EQ(server.count(kInstaller), 0);

  routes.version = QStringLiteral("1.5.1");
  clock.advanceMs(UpdateService::kCheckIntervalMs);
  check();
  EXPECT_EQ(offered(), QStringLiteral("1.5.1"));

  // Skipping clears the offer.
  auto skip = UpdateService::skipVersion(QStringLiteral("1.5.1"));
  ASSERT_TRUE(waitForFuture(skip));
  EXPECT_FALSE(offered());
  EXPECT_EQ(BoxwellService::getSkippedVersion(), QStringLiteral("1.5.1"));
}

TEST_F(UpdateCheckTest, AHashThatDoesNotMatchLeavesNoInstaller) {
  // A wrong, missing or upper-case hash each yield no offer. The installer written beforehand is
  // removed too, so the folder ends empty.
  for (UpdateRoutes::Hash hash : {UpdateRoutes::Hash::wrong, UpdateRoutes::Hash::missing, UpdateRoutes::Hash::upperCase}) {
    write(target, UpdateRoutes::installer());  // an installer already there is not trusted either
    routes.hash = hash;
    clock.advanceMs(UpdateService::kCheckIntervalMs);
    check();
    EXPECT_FALSE(offered()) << int(hash);
    EXPECT_TRUE(folder().isEmpty()) << int(hash) << " " << folder().join(",").toStdString();
  }
}

// Each failure still stores the last-check time, so the next try waits a day. The failures are a
// missing manifest, a 1500 ms server delay past a timeout, and a missing installer, which also
// leaves no partial file.
TEST_F(UpdateCheckTest, FailuresStillWaitOutTheDay) {
  routes.manifestMissing = true;
  check();
  EXPECT_FALSE(offered());
  EXPECT_EQ(BoxwellService::getLastUpdateCheck()->millisecondsSinceEpoch(), Clock::nowMs());

  // A server that stalls past the time limit.
  routes.manifestMissing = false;
  server.setDelayMs(1500);
  clock.advanceMs(UpdateService::kCheckIntervalMs);
  check();
  EXPECT_FALSE(offered());
  EXPECT_EQ(BoxwellService::getLastUpdateCheck()->millisecondsSinceEpoch(), Clock::nowMs());
  server.setDelayMs(0);

  // The installer is missing: nothing offered, no partial file left.
  routes.installerMissing = true;
  clock.advanceMs(UpdateService::kCheckIntervalMs);
  check();
  EXPECT_FALSE(offered());
  EXPECT_TRUE(folder().isEmpty());
}

// A wrong-sized old installer and a leftover .part are both replaced by one download. After a
// service reset, with the timeouts restored as in SetUp, the next check reuses the matching file,
// so the installer count stays 1.
TEST_F(UpdateCheckTest, AStaleOrPartialInstallerIsReplacedAtOnce) {
  write(target, QByteArray(2 * 1024 * 1024, 'o'));                // an earlier release's installer
  write(target + QStringLiteral(".part"), QByteArray(100, 'p'));  // an interrupted download
  check();
  EXPECT_EQ(offered(), QStringLiteral("1.5.0"));
  EXPECT_EQ(read(target), UpdateRoutes::installer());
  EXPECT_EQ(folder(), QStringList{"Tavio_Setup.exe"});
  EXPECT_EQ(server.count(kInstaller), 1);

  // A matching installer already there is used as it is.
  UpdateService::resetForTest();
  UpdateService::setTimeoutsForTest(400, 5000, 2000);
  clock.advanceMs(UpdateService::kCheckIntervalMs);
  check();
  EXPECT_EQ(offered(), QStringLiteral("1.5.0"));
  EXPECT_EQ(server.count(kInstaller), 1);
}

// When the temporary folder path is a symlink, nothing is offered and nothing lands in the link's
// target. The link sits beside the folder and is removed by hand, since neither QTemporaryDir owns
// it.
TEST_F(UpdateCheckTest, AnUnsafeTemporaryFolderIsNotUsed) {
  QTemporaryDir elsewhere;
  const QString link = temp.path() + QStringLiteral("-link");
  ASSERT_TRUE(QFile::link(elsewhere.path(), link));
  AppTempDirectory::setPathForTest(link);  // a link planted where the folder should be
  check();
  EXPECT_FALSE(offered());
  EXPECT_TRUE(QDir(elsewhere.path()).isEmpty());
  QFile::remove(link);
}

}  // namespace
