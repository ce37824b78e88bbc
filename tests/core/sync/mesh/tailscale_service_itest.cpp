// test-main: core
#include "core/sync/mesh/tailscale_service.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QLibrary>
#include <QTemporaryDir>
#include <QTest>

namespace {

std::vector<QString> gDebugLines;
void collect(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type == QtDebugMsg) gDebugLines.push_back(message);
}

class TailscaleServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TailscaleService::resetForTest();
    gDebugLines.clear();
    previous = qInstallMessageHandler(collect);
    fake.setFileName(QStringLiteral(FAKE_BRIDGE_PATH));
    ASSERT_TRUE(fake.load()) << fake.errorString().toStdString();
    setUpResult = reinterpret_cast<void (*)(int32_t)>(fake.resolve("Fake_SetUpResult"));
    closeCount = reinterpret_cast<int32_t (*)()>(fake.resolve("Fake_CloseCount"));
    authKey = reinterpret_cast<const char* (*)()>(fake.resolve("Fake_AuthKey"));
    setUpResult(0);
    TailscaleService::setStateFolder(dir.path() + QStringLiteral("/tailscale_state"));
  }
  void TearDown() override {
    qInstallMessageHandler(previous);
    TailscaleService::resetForTest();
  }
  static bool done(const QFuture<void>& f) { return QTest::qWaitFor([&] { return f.isFinished(); }, 5000); }

  QtMessageHandler previous = nullptr;
  QTemporaryDir dir;
  QLibrary fake;
  void (*setUpResult)(int32_t) = nullptr;
  int32_t (*closeCount)() = nullptr;
  const char* (*authKey)() = nullptr;
};

TEST_F(TailscaleServiceTest, AMissingLibraryIsLoggedAndLeavesNoBridge) {
  const QString missing = dir.path() + QStringLiteral("/tailscale_bridge.dll");
  TailscaleService::initBindings(missing);
  EXPECT_EQ(TailscaleService::bridge(), nullptr);
  ASSERT_EQ(gDebugLines.size(), 1u);
  EXPECT_TRUE(gDebugLines[0].startsWith(QStringLiteral("[TailscaleService] Failed to load dylib: ")));
  EXPECT_TRUE(gDebugLines[0].contains(missing));
  // Without a bridge, connect and disconnect do nothing.
  ASSERT_TRUE(done(TailscaleService::connect(QStringLiteral("key"))));
  EXPECT_EQ(TailscaleService::statusNotifier().value(), TailscaleStatus::disconnected);
  EXPECT_TRUE(TailscaleService::disconnect().isFinished());
}

TEST_F(TailscaleServiceTest, ConnectBringsTheNodeUpAndDisconnectClosesItAfterAPause) {
  TailscaleService::initBindings(QStringLiteral(FAKE_BRIDGE_PATH));
  ASSERT_NE(TailscaleService::bridge(), nullptr);
  EXPECT_TRUE(gDebugLines.empty());

  QFuture<void> up = TailscaleService::connect(QStringLiteral("tskey-auth-1"));
  EXPECT_EQ(TailscaleService::statusNotifier().value(), TailscaleStatus::connecting);
  ASSERT_TRUE(done(up));
  EXPECT_EQ(TailscaleService::statusNotifier().value(), TailscaleStatus::connected);
  EXPECT_EQ(TailscaleService::ipNotifier().value(), QStringLiteral("100.64.0.9,fd7a:115c::9"));
  EXPECT_STREQ(authKey(), "tskey-auth-1");
  EXPECT_NE(TailscaleService::nodeHandle(), 0);

  const int closedBefore = closeCount();
  QElapsedTimer timer;
  timer.start();
  QFuture<void> down = TailscaleService::disconnect();
  EXPECT_EQ(TailscaleService::statusNotifier().value(), TailscaleStatus::disconnected);
  EXPECT_EQ(TailscaleService::nodeHandle(), 0);
  EXPECT_EQ(TailscaleService::ipNotifier().value(), std::nullopt);
  EXPECT_EQ(closeCount(), closedBefore);
  ASSERT_TRUE(done(down));
  EXPECT_GE(timer.elapsed(), 190);
  EXPECT_EQ(closeCount(), closedBefore + 1);
  // No node is up any more: a second disconnect does nothing.
  EXPECT_TRUE(TailscaleService::disconnect().isFinished());
}

TEST_F(TailscaleServiceTest, AFailedUpIsReportedThroughTheStatusNotTheCall) {
  TailscaleService::initBindings(QStringLiteral(FAKE_BRIDGE_PATH));
  setUpResult(1);
  QFuture<void> up = TailscaleService::connect(QStringLiteral("bad"));
  ASSERT_TRUE(done(up));
  EXPECT_NO_THROW(up.waitForFinished());
  EXPECT_EQ(TailscaleService::statusNotifier().value(), TailscaleStatus::error);
  EXPECT_EQ(TailscaleService::errorNotifier().value(), QStringLiteral("invalid key"));
  EXPECT_EQ(TailscaleService::nodeHandle(), 0);
}

TEST_F(TailscaleServiceTest, AStateFolderThatCannotBeMadeFailsTheCall) {
  TailscaleService::initBindings(QStringLiteral(FAKE_BRIDGE_PATH));
  QFile blocker(dir.path() + QStringLiteral("/file"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  TailscaleService::setStateFolder(blocker.fileName() + QStringLiteral("/tailscale_state"));
  QFuture<void> up = TailscaleService::connect(QStringLiteral("k"));
  ASSERT_TRUE(done(up));
  EXPECT_THROW(up.waitForFinished(), std::runtime_error);
}

}  // namespace
