// test-main: core
#include "core/sync/mesh/tailscale_service.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

#include "core/server/api_config.h"
#include "support/bridge/standin_mesh.h"
#include "support/fresh_state.h"

namespace {

// Holds the debug messages collect captures while the fixture's handler is installed. SetUp clears
// it so each test counts from zero.
std::vector<QString> gDebugLines;
// Keeps QtDebugMsg text only. Other message types are dropped, not passed on to the previous
// handler.
void collect(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type == QtDebugMsg) gDebugLines.push_back(message);
}

class TailscaleServiceTest : public ::testing::Test {
 protected:
  // The state is opened in the temporary folder, the handler is installed before anything logs,
  // and the control URL points at the mesh before any connect.
  void SetUp() override {
    ASSERT_TRUE(mesh.ok()) << mesh.loadError().toStdString();
    ASSERT_TRUE(FreshState::open(dir.path()));
    gDebugLines.clear();
    previous = qInstallMessageHandler(collect);
    ApiConfig::setControlUrl(mesh.controlUrl());
  }
  void TearDown() override {
    // Disconnects only when a library was loaded, waiting for the delayed close, then restores the
    // handler and resets the static state for the next test.
    if (TailscaleService::bridge()) waitDone(TailscaleService::disconnect());
    qInstallMessageHandler(previous);
    TailscaleService::resetForTest();
    ApiConfig::resetForTest();
    FreshState::close();
  }
  // Spins the event loop until f finishes or 15 s pass. It returns false on timeout, so the
  // ASSERTs fail instead of hanging.
  static bool waitDone(const QFuture<void>& f) { return QTest::qWaitFor([&] { return f.isFinished(); }, 15000); }
  // Whether the node handle still names a node of the library.
  bool alive(int64_t node) { return mesh.bridge().setHostname(node, QStringLiteral("probe")) == 0; }

  StandinMesh mesh;
  QtMessageHandler previous = nullptr;
  QTemporaryDir dir;
};

TEST_F(TailscaleServiceTest, WithoutTheLibraryTheAppRunsOnWithoutSync) {
  // The file does not exist in the fresh temporary folder, so loading must fail.
  const QString missing = dir.filePath(QStringLiteral("tailscale_bridge.dll"));
  TailscaleService::initBindings(missing);
  EXPECT_EQ(TailscaleService::bridge(), nullptr);
  // Exactly one debug line, the load failure, is expected.
  ASSERT_EQ(gDebugLines.size(), 1u);
  EXPECT_TRUE(gDebugLines[0].startsWith(QStringLiteral("[TailscaleService] Failed to load dylib: ")));
  // Without a bridge, connect still returns a future that finishes, and the status stays
  // disconnected.
  ASSERT_TRUE(waitDone(TailscaleService::connect(QStringLiteral("key"))));
  EXPECT_EQ(TailscaleService::statusNotifier().value(), TailscaleStatus::disconnected);
  EXPECT_TRUE(TailscaleService::disconnect().isFinished());
}

TEST_F(TailscaleServiceTest, TheLibraryIsLookedForBesideTheExecutableOnly) {
  EXPECT_EQ(TailscaleFFI::resolveLibPath(), StandinMesh::libraryPath());
}

TEST_F(TailscaleServiceTest, ConnectBringsANodeUpUnderItsHostNameAndDisconnectClosesItAfterAPause) {
  TailscaleService::initBindings(StandinMesh::libraryPath());
  ASSERT_NE(TailscaleService::bridge(), nullptr);
  const QString key = mesh.authKeyOf(QStringLiteral("acct-a"));

  // The status must already read connecting when connect returns, before its future finishes.
  QFuture<void> up = TailscaleService::connect(key);
  EXPECT_EQ(TailscaleService::statusNotifier().value(), TailscaleStatus::connecting);
  ASSERT_TRUE(waitDone(up));
  ASSERT_EQ(TailscaleService::statusNotifier().value(), TailscaleStatus::connected)
      << TailscaleService::errorNotifier().value().value_or(QString()).toStdString();
  const QString address = mesh.registeredAddress(QStringLiteral("acct-a"), TailscaleService::hostname());
  ASSERT_FALSE(address.isEmpty()) << "the node did not register under its host name";
  ASSERT_TRUE(TailscaleService::ipNotifier().value());
  // The published IP list must start with the address the control server registered under this
  // host name.
  EXPECT_TRUE(TailscaleService::ipNotifier().value()->startsWith(address + QLatin1Char(',')));
  const QFileInfo state(dir.filePath(QStringLiteral("tailscale_state")));
  EXPECT_TRUE(state.isDir());
  struct stat st {};
  ASSERT_EQ(stat(QFile::encodeName(state.filePath()).constData(), &st), 0);
  // The state folder must carry permission bits 0700, owner access only.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // The auth key must appear in no captured debug line.
  for (const QString& line : gDebugLines) EXPECT_FALSE(line.contains(key)) << "auth key in a log line";

  const int64_t node = TailscaleService::nodeHandle();
  QElapsedTimer timer;
  timer.start();
  // disconnect publishes disconnected, a zero handle and no IPs at once, but the node stays alive
  // until the returned future ends.
  QFuture<void> down = TailscaleService::disconnect();
  EXPECT_EQ(TailscaleService::statusNotifier().value(), TailscaleStatus::disconnected);
  EXPECT_EQ(TailscaleService::nodeHandle(), 0);
  EXPECT_EQ(TailscaleService::ipNotifier().value(), std::nullopt);
  EXPECT_TRUE(alive(node)) << "closed before the pause";
  ASSERT_TRUE(waitDone(down));
  // The close is expected to wait at least 190 ms after disconnect returns.
  EXPECT_GE(timer.elapsed(), 190);
  EXPECT_FALSE(alive(node));
  EXPECT_TRUE(TailscaleService::disconnect().isFinished()) << "a second disconnect has nothing to do";
}

TEST_F(TailscaleServiceTest, ASecondConnectClosesTheFirstNodeAndComesUpWithTheSameAddress) {
  TailscaleService::initBindings(StandinMesh::libraryPath());
  const QString key = mesh.authKeyOf(QStringLiteral("acct-a"));
  ASSERT_TRUE(waitDone(TailscaleService::connect(key)));
  const int64_t first = TailscaleService::nodeHandle();
  const auto firstIps = TailscaleService::ipNotifier().value();
  // Connecting again with the same key must replace the node with a new handle while keeping the
  // same IPs.
  ASSERT_TRUE(waitDone(TailscaleService::connect(key)));
  EXPECT_EQ(TailscaleService::statusNotifier().value(), TailscaleStatus::connected);
  EXPECT_NE(TailscaleService::nodeHandle(), first);
  EXPECT_FALSE(alive(first));
  EXPECT_EQ(TailscaleService::ipNotifier().value(), firstIps) << "the state folder keeps the node's identity";
}

TEST_F(TailscaleServiceTest, AFailedUpIsPublishedAndDisconnectClosesTheFailedNode) {
  TailscaleService::initBindings(StandinMesh::libraryPath());
  ASSERT_TRUE(waitDone(TailscaleService::connect(QStringLiteral("tskey-not-issued"))));
  EXPECT_EQ(TailscaleService::statusNotifier().value(), TailscaleStatus::error);
  EXPECT_EQ(TailscaleService::errorNotifier().value(), QStringLiteral("Unknown auth key"));
  // After a failed up the service still holds the node, so disconnect has something to close.
  const int64_t failed = TailscaleService::nodeHandle();
  ASSERT_NE(failed, 0);

  ASSERT_TRUE(waitDone(TailscaleService::disconnect()));
  EXPECT_EQ(TailscaleService::statusNotifier().value(), TailscaleStatus::disconnected);
  // disconnect also clears the published error.
  EXPECT_EQ(TailscaleService::errorNotifier().value(), std::nullopt);
  EXPECT_FALSE(alive(failed));

  // And a connect after the failure comes up.
  ASSERT_TRUE(waitDone(TailscaleService::connect(mesh.authKeyOf(QStringLiteral("acct-a")))));
  EXPECT_EQ(TailscaleService::statusNotifier().value(), TailscaleStatus::connected);
}

TEST_F(TailscaleServiceTest, AStateFolderThatCannotBeMadeFailsTheCall) {
  TailscaleService::initBindings(StandinMesh::libraryPath());
  QFile blocker(dir.filePath(QStringLiteral("file")));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  // A path under a regular file cannot become a directory, so preparing the state folder fails.
  TailscaleService::setStateFolder(blocker.fileName() + QStringLiteral("/tailscale_state"));
  QFuture<void> up = TailscaleService::connect(QStringLiteral("k"));
  ASSERT_TRUE(waitDone(up));
  // The failure surfaces as std::runtime_error from the future, and the status becomes error.
  EXPECT_THROW(up.waitForFinished(), std::runtime_error);
  EXPECT_EQ(TailscaleService::statusNotifier().value(), TailscaleStatus::error);
}

TEST(TailscaleHostnameTest, HostNames) {
  // As the cases show, hostnameFor drops the id's dashes and keeps at most its first 8 characters,
  // placed between tavio-linux- and -prod.
  const std::vector<std::pair<QString, QString>> cases = {
      {"3f2a9c1e-7b4d-4e8a-9c2f-1a2b3c4d5e6f", "tavio-linux-3f2a9c1e-prod"},
      {"3f2a-9c1e-7b4d", "tavio-linux-3f2a9c1e-prod"},
      {"abc", "tavio-linux-abc-prod"},
  };
  for (const auto& [id, name] : cases) EXPECT_EQ(TailscaleService::hostnameFor(id), name) << id.toStdString();
}

}  // namespace
