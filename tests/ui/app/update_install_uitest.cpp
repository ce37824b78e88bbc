// test-main: widgets
// Installing an update leaves through the main window's own quit path, not around it, and the
// store is closed before the process ends.
#include "ui/app/app_startup.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include "core/store/boxwell_service.h"
#include "core/update/update_service.h"
#include "support/fresh_state.h"
#include "support/future_wait.h"
#include "ui/app/my_app.h"

namespace {

TEST(UpdateInstall, TheStartedInstallerIsFollowedByTheWindowsQuitPathAndTheStoreIsClosed) {
  QTemporaryDir dir;
  ASSERT_TRUE(FreshState::open(dir.path()));
  FreshState::englishShell(true);
  UpdateService::resetForTest();
  const QString installer = dir.filePath(QStringLiteral("Tavio_Setup.exe"));
  {
    QFile f(installer);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("setup");
  }
  UpdateInfo info;
  info.version = QStringLiteral("1.5.0");
  info.build = 24;
  info.sha256 = QString::fromLatin1(QCryptographicHash::hash("setup", QCryptographicHash::Sha256).toHex());
  QStringList events;
  UpdateService::setProcessStarterForTest([&events](const QString&, const QStringList& args) {
    events << QStringLiteral("started ") + args.join(QLatin1Char(' '));
    return true;
  });
  const DateTime day = DateTime::local(2025, 3, 5, 9);
  BoxwellService::addMemo(Memo::create(QStringLiteral("kept"), QStringLiteral("written before the update"), day, day, day));

  std::unique_ptr<QWidget> view = AppStartup::defaultSteps().startRootView();
  auto* window = qobject_cast<MyApp*>(view.get());
  ASSERT_NE(window, nullptr);
  UpdateService::setReadyForTest(info, installer);

  // The real event loop, as the process entry runs it: the install must end it, with exit code 0,
  // through the window's own exit path. A guard ends a loop that never would.
  QFuture<void> install;
  QObject context;
  QTimer::singleShot(0, &context, [&install] { install = UpdateService::installUpdate(); });
  QTimer::singleShot(30'000, &context, [] { QCoreApplication::exit(99); });
  const int code = QCoreApplication::exec();
  EXPECT_EQ(code, 0);
  ASSERT_TRUE(install.isFinished());
  EXPECT_FALSE(install.isCanceled());
  EXPECT_EQ(events, QStringList{"started /SILENT /CLOSEAPPLICATIONS /RESTARTAPPLICATIONS"});
  EXPECT_TRUE(window->exitAllowed());
  EXPECT_FALSE(window->isVisible());

  // What the process entry does once its loop has ended: the window goes, then the store closes,
  // so the installer (which waits for the app to close) finds clean box files and no locks.
  view.reset();
  BoxwellService::closeAll();
  EXPECT_TRUE(BoxwellService::isClosedForExit());
  EXPECT_TRUE(QDir(dir.path()).entryList({QStringLiteral("*.lock")}, QDir::Files).isEmpty());
  ASSERT_TRUE(waitForFuture(BoxwellService::initInFolder(dir.path())));
  ASSERT_NE(BoxwellService::getMemoById(QStringLiteral("kept")), nullptr);

  UpdateService::resetForTest();
  FreshState::close();
}

}  // namespace
