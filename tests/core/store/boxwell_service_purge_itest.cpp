// test-main: core
// What was replaced, secured or deleted must not stay readable in the box files: these tests grep
// the files themselves.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include "core/security/security_service.h"
#include "core/store/boxwell_service.h"
#include "support/fresh_state.h"
#include "support/future_wait.h"

namespace {

// Each test gets a fresh store in its own temporary folder and closes it afterwards, so every
// grepped box file belongs to that test alone.
class StorePurgeTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(FreshState::open(dir_.path())); }
  void TearDown() override { FreshState::close(); }

  // Reads the whole box file and searches its raw bytes for the UTF-8 form of the text. A file
  // that cannot be opened counts as not containing the text, so a missing file would pass the
  // negative checks.
  bool fileHas(const char* box, const QString& text) const {
    QFile f(dir_.filePath(QString::fromLatin1(box) + QStringLiteral(".boxwell")));
    if (!f.open(QIODevice::ReadOnly)) return false;
    return f.readAll().contains(text.toUtf8());
  }
  static MemoPtr memo(const QString& id, const QString& content) {
    const DateTime day = DateTime::local(2025, 3, 5, 9);
    return Memo::create(id, content, day, day, day);
  }

  QTemporaryDir dir_;
};

TEST_F(StorePurgeTest, SecuredAndDeletedMemoTextLeavesTheMemosFileAtThePurge) {
  BoxwellService::addMemo(memo(QStringLiteral("kept"), QStringLiteral("groceries")));
  // Saved in plain text, then secured in place.
  MemoPtr card = memo(QStringLiteral("card"), QStringLiteral("card 4111 1111 1111 1111"));
  BoxwellService::addMemo(card);
  card->content = QStringLiteral("card {{SECURED:0}}");
  card->encryptedSegments = {QStringLiteral("AAAAAAAAAAAAAAAA:BBBB")};
  BoxwellService::updateMemo(card);
  // Deleted.
  BoxwellService::addMemo(memo(QStringLiteral("gone"), QStringLiteral("diary of a deleted day")));
  BoxwellService::deleteMemo(QStringLiteral("gone"));
  // These two asserts show that update and delete alone leave the old bytes in the file. Without
  // them, the negative checks after the purge would prove nothing.
  ASSERT_TRUE(fileHas("memos", QStringLiteral("4111 1111 1111 1111")));  // the fault: still on disk
  ASSERT_TRUE(fileHas("memos", QStringLiteral("diary of a deleted day")));

  BoxwellService::purgeSuperseded();  // what the app runs on its way out
  EXPECT_FALSE(fileHas("memos", QStringLiteral("4111 1111 1111 1111")));
  EXPECT_FALSE(fileHas("memos", QStringLiteral("diary of a deleted day")));
  EXPECT_TRUE(fileHas("memos", QStringLiteral("groceries")));
  EXPECT_TRUE(fileHas("memos", QStringLiteral("card {{SECURED:0}}")));

  // Nothing else was lost.
  BoxwellService::resetForTest();
  // Loads again from the purged file: both surviving memos must still be there, with the card's
  // secured segment unchanged.
  ASSERT_TRUE(waitForFuture(BoxwellService::initInFolder(dir_.path())));
  EXPECT_EQ(BoxwellService::getAllMemos().size(), 2);
  EXPECT_EQ(BoxwellService::getMemoById(QStringLiteral("card"))->encryptedSegments, card->encryptedSegments);
}

TEST_F(StorePurgeTest, APasswordChangeLeavesNoOldKeyMaterialOrCiphertextBehind) {
  ASSERT_TRUE(waitForFuture(SecurityService::setupPassword(QStringLiteral("old password"))));
  // The salt and hash are read before the change, so the settings file can be searched for them
  // afterwards.
  const QString oldSalt = *BoxwellService::getPbkdf2Salt();
  const QString oldHash = *BoxwellService::getPasswordHash();
  MemoPtr secret = memo(QStringLiteral("s"), QStringLiteral("pin {{SECURED:0}}"));
  secret->encryptedSegments = {SecurityService::encryptText(QStringLiteral("1234"))};
  BoxwellService::addMemo(secret);
  const QString oldCipher = secret->encryptedSegments[0];

  QFuture<bool> changed = SecurityService::changePassword(QStringLiteral("old password"), QStringLiteral("new one"));
  ASSERT_TRUE(waitForFuture(changed));
  ASSERT_TRUE(changed.result());
  spinEventLoop(20);  // the settings compaction runs right after the change's writes
  EXPECT_FALSE(fileHas("settings", oldSalt));
  EXPECT_FALSE(fileHas("settings", oldHash));
  EXPECT_TRUE(fileHas("settings", *BoxwellService::getPbkdf2Salt()));

  // The change re-encrypts the stored segment. The memo now holds a different ciphertext, yet it
  // must still decrypt to the same PIN below.
  ASSERT_NE(BoxwellService::getMemoById(QStringLiteral("s"))->encryptedSegments[0], oldCipher);
  BoxwellService::purgeSuperseded();
  // Searches only for the text after the first colon of the old segment, which must be gone from
  // the memos file once the purge has run.
  EXPECT_FALSE(fileHas("memos", oldCipher.section(QLatin1Char(':'), 1)));
  EXPECT_EQ(SecurityService::decryptText(BoxwellService::getMemoById(QStringLiteral("s"))->encryptedSegments[0]),
            QStringLiteral("1234"));
}

}  // namespace
