// test-main: core
#include "core/update/update_service.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>

#include "support/future_wait.h"

namespace {

// A complete manifest fills every field the offer carries. The unknown "extra" key and the "mac"
// entry do not stop parsing, and the Korean and English notes land in separate fields.
TEST(UpdateManifest, ReadsTheOfferAndRefusesWrongKinds) {
  const auto full = UpdateService::parseManifest(R"({"version":"1.5.0","build":24,"releaseDate":"2026-12-01",
      "releaseNotes":{"ko":"한국어","en":"English"},"extra":[1,2],
      "downloads":{"windows":{"url":"https://x.test/s.exe","sha256":"ab"},"mac":{}}})");
  ASSERT_TRUE(full);
  EXPECT_EQ(full->version, "1.5.0");
  EXPECT_EQ(full->build, 24);
  EXPECT_EQ(full->releaseNotesKo, QString::fromUtf8("한국어"));
  EXPECT_EQ(full->releaseNotesEn, "English");
  EXPECT_EQ(full->url, "https://x.test/s.exe");
  EXPECT_EQ(full->sha256, "ab");

  // A manifest whose windows entry is empty parses to a default UpdateInfo. Every field is
  // optional as long as downloads.windows exists and is an object.
  const auto bare = UpdateService::parseManifest(R"({"downloads":{"windows":{}}})");
  ASSERT_TRUE(bare);
  EXPECT_EQ(*bare, UpdateInfo{});

  // Each body breaks one rule. Causes are a field of the wrong JSON type (numeric version; string,
  // fractional or null build; non-object notes; non-string note; numeric date, url or sha256),
  // downloads or its windows entry not being objects, no windows entry, a top-level array, text
  // that is not JSON, or an empty body.
  const char* unreadable[] = {
      R"({"version":1,"downloads":{"windows":{}}})",
      R"({"build":"24","downloads":{"windows":{}}})",
      R"({"build":24.5,"downloads":{"windows":{}}})",
      R"({"build":null,"downloads":{"windows":{}}})",
      R"({"releaseNotes":[],"downloads":{"windows":{}}})",
      R"({"releaseNotes":{"en":5},"downloads":{"windows":{}}})",
      R"({"releaseDate":20261201,"downloads":{"windows":{}}})",
      R"({"downloads":{"windows":{"url":7}}})",
      R"({"downloads":{"windows":{"sha256":false}}})",
      R"({"downloads":"windows"})",
      R"({"downloads":{"windows":"x"}})",
      R"({"version":"1.5.0"})",             // no downloads: offers nothing
      R"({"downloads":{"mac":{}}})",
      R"([{"downloads":{"windows":{}}}])",
      "not json",
      "",
  };
  // Streaming the body after the check makes a failing case name itself in the output.
  for (const char* body : unreadable) EXPECT_FALSE(UpdateService::parseManifest(body)) << body;
  // Malformed UTF-8 fails the manifest even inside a string.
  EXPECT_FALSE(UpdateService::parseManifest(QByteArray(R"({"version":"1.5)") + "\xFF" +
                                            R"(","downloads":{"windows":{}}})"));
}

// The threshold is 24 * 3600 = 86400 seconds. A last check 23 h 59 min ago (86340 s) or 86399 s
// ago is not due, while exactly 86400 s is. No last check at all, or one later than now, counts as
// due, and so does one 400 days ahead.
TEST(UpdateDue, OncePerTwentyFourWholeHours) {
  const DateTime now = DateTime::local(2026, 12, 16, 12, 0);
  struct Case {
    std::optional<DateTime> last;
    bool due;
  } cases[] = {
      {std::nullopt, true},
      {now.addSeconds(-(23 * 3600 + 59 * 60)), false},
      {now.addSeconds(-(24 * 3600 - 1)), false},
      {now.addSeconds(-24 * 3600), true},
      {now.addSeconds(-30 * 86400), true},
      {now, false},
      {now.addSeconds(1), true},          // later than now: the clock was set back
      {now.addSeconds(400 * 86400), true},
  };
  // Printing -1 for a missing last check tells that case apart from the dated ones in a failure
  // message.
  for (const Case& c : cases)
    EXPECT_EQ(UpdateService::isDue(c.last, now), c.due) << (c.last ? c.last->millisecondsSinceEpoch() : -1);
}

// Each test starts from a reset service and an installer file in a temporary directory. The
// offer's sha256 is the hex hash of that file's bytes, so setReadyForTest makes a matching
// installer ready. Process starts and quit requests are recorded instead of performed, and
// startSucceeds decides what each recorded start reports.
class UpdateInstallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UpdateService::resetForTest();
    installer = dir.path() + QStringLiteral("/Tavio_Setup.exe");
    writeInstaller("installer bytes");
    info.version = QStringLiteral("1.5.0");
    info.build = 24;
    info.sha256 = QString::fromLatin1(QCryptographicHash::hash("installer bytes", QCryptographicHash::Sha256).toHex());
    UpdateService::setProcessStarterForTest([this](const QString& program, const QStringList& args) {
      started.push_back(program);
      startedArgs = args;
      return startSucceeds;
    });
    UpdateService::setQuitRequester([this] { ++quits; });
  }
  // Resetting again drops the hooks, whose lambdas capture this fixture.
  void TearDown() override { UpdateService::resetForTest(); }
  void writeInstaller(const QByteArray& bytes) {
    QFile f(installer);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
  }
  // Returns false when the finished future carries an exception and true otherwise. The EXPECT
  // fails the test if waitForFuture reports false.
  bool install() {
    auto f = UpdateService::installUpdate();
    EXPECT_TRUE(waitForFuture(f));
    try {
      f.waitForFinished();
    } catch (const std::exception&) {
      return false;
    }
    return true;
  }

  QTemporaryDir dir;
  QString installer;
  UpdateInfo info;
  QStringList started;
  QStringList startedArgs;
  bool startSucceeds = true;
  int quits = 0;
};

// The started program is the installer path itself, with exactly these three arguments in this
// order. Quit is requested once, after the start.
TEST_F(UpdateInstallTest, StartsTheCheckedInstallerWithTheThreeSwitchesThenQuits) {
  UpdateService::setReadyForTest(info, installer);
  EXPECT_TRUE(install());
  EXPECT_EQ(started, QStringList{installer});
  EXPECT_EQ(startedArgs, (QStringList{"/SILENT", "/CLOSEAPPLICATIONS", "/RESTARTAPPLICATIONS"}));
  EXPECT_EQ(quits, 1);
}

// When the start reports failure, the install future ends in an exception. No quit is requested
// and the offer is still marked ready.
TEST_F(UpdateInstallTest, AFailedStartKeepsTheAppRunning) {
  startSucceeds = false;
  UpdateService::setReadyForTest(info, installer);
  EXPECT_FALSE(install());
  EXPECT_EQ(quits, 0);
  EXPECT_TRUE(UpdateService::updateReady().value());
}

// With nothing ready, the install completes without an exception and starts nothing. A hash
// mismatch and a deleted file both complete without an exception but clear the ready flag. The
// mismatch also removes the file, and neither case starts a process or quits.
TEST_F(UpdateInstallTest, AGoneOrReplacedInstallerClearsTheOffer) {
  EXPECT_TRUE(install());  // nothing ready: nothing happens
  EXPECT_TRUE(started.isEmpty());

  UpdateService::setReadyForTest(info, installer);
  writeInstaller("replaced after the check");
  EXPECT_TRUE(install());
  EXPECT_FALSE(UpdateService::updateReady().value());
  EXPECT_FALSE(QFile::exists(installer));  // code that does not match is not kept either

  writeInstaller("installer bytes");
  UpdateService::setReadyForTest(info, installer);
  QFile::remove(installer);  // the app cache was cleared
  EXPECT_TRUE(install());
  EXPECT_FALSE(UpdateService::updateReady().value());
  EXPECT_TRUE(started.isEmpty());
  EXPECT_EQ(quits, 0);
}

}  // namespace
