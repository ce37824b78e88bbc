// test-main: core
#include "core/update/update_service.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>

namespace {

class UpdateServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UpdateService::resetForTest();
    installer = dir.path() + QStringLiteral("/Tavio_Setup.exe");
    writeInstaller("installer bytes");
    info.version = QStringLiteral("1.2.0");
    info.build = 24;
    info.sha256 = QString::fromLatin1(QCryptographicHash::hash("installer bytes", QCryptographicHash::Sha256).toHex());
    UpdateService::setProcessStarterForTest([this](const QString& program, const QStringList& args) {
      started.push_back(program);
      startedArgs = args;
      return true;
    });
    UpdateService::setExiterForTest([this] { ++exits; });
  }
  void TearDown() override { UpdateService::resetForTest(); }
  void writeInstaller(const QByteArray& bytes) {
    QFile f(installer);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
  }

  QTemporaryDir dir;
  QString installer;
  UpdateInfo info;
  QStringList started;
  QStringList startedArgs;
  int exits = 0;
};

TEST_F(UpdateServiceTest, InstallStartsTheCheckedInstallerDetachedThenEnds) {
  UpdateService::setReadyForTest(info, installer);
  UpdateService::installUpdate();
  EXPECT_EQ(started, QStringList{installer});
  EXPECT_EQ(startedArgs, (QStringList{"/SILENT", "/CLOSEAPPLICATIONS", "/RESTARTAPPLICATIONS"}));
  EXPECT_EQ(exits, 1);
}

TEST_F(UpdateServiceTest, NothingStartsWithoutAReadyMatchingInstaller) {
  UpdateService::installUpdate();  // nothing ready
  UpdateService::setReadyForTest(info, installer);
  writeInstaller("replaced after the check");
  UpdateService::installUpdate();
  QFile::remove(installer);
  UpdateService::installUpdate();
  EXPECT_TRUE(started.isEmpty());
  EXPECT_EQ(exits, 0);
}

TEST_F(UpdateServiceTest, CheckWithoutAServerFindsNothing) {
  QFuture<void> f = UpdateService::checkForUpdate();
  EXPECT_TRUE(f.isFinished());
  EXPECT_EQ(UpdateService::updateReady().value(), std::nullopt);
}

}  // namespace
