// test-main: widgets
// Installing an update leaves through the main window's own quit path, not around it.
#include "ui/app/app_startup.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "core/update/update_service.h"
#include "support/fresh_state.h"
#include "support/future_wait.h"
#include "ui/app/my_app.h"

namespace {

TEST(UpdateInstall, TheStartedInstallerIsFollowedByTheWindowsQuitPath) {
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

  std::unique_ptr<QWidget> view = AppStartup::defaultSteps().startRootView();
  auto* window = qobject_cast<MyApp*>(view.get());
  ASSERT_NE(window, nullptr);
  UpdateService::setReadyForTest(info, installer);
  auto install = UpdateService::installUpdate();
  ASSERT_TRUE(waitForFuture(install));
  EXPECT_EQ(events, QStringList{"started /SILENT /CLOSEAPPLICATIONS /RESTARTAPPLICATIONS"});
  // The window answered the quit like any close: its exit path ran and it is gone.
  EXPECT_TRUE(QTest::qWaitFor([&] { return window->exitAllowed() && !window->isVisible(); }, 3000));

  view.reset();
  UpdateService::resetForTest();
  FreshState::close();
}

}  // namespace
