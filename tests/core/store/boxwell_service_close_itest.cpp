// test-main: core
// The exit's close of the whole store: the files it leaves open clean, and nothing that comes too
// late crashes or is taken as saved.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "boxwell/util/boxwell_error.h"
#include "core/store/boxwell_service.h"
#include "support/fresh_state.h"
#include "support/future_wait.h"

namespace {

MemoPtr memo(const QString& id, const QString& content) {
  const DateTime day = DateTime::local(2025, 3, 5, 9);
  return Memo::create(id, content, day, day, day);
}

TEST(StoreCloseAll, LeavesCleanFilesAndRefusesLateUseUntilTheNextStart) {
  QTemporaryDir dir;
  ASSERT_TRUE(FreshState::open(dir.path()));
  for (int i = 0; i < 50; ++i) BoxwellService::addMemo(memo(QStringLiteral("m%1").arg(i), QStringLiteral("text %1").arg(i)));
  MemoPtr edited = memo(QStringLiteral("m7"), QStringLiteral("first words"));
  BoxwellService::addMemo(edited);
  edited->content = QStringLiteral("second words");
  BoxwellService::updateMemo(edited);
  BoxwellService::setThemeMode(QStringLiteral("dark"));

  BoxwellService::closeAll();
  EXPECT_TRUE(BoxwellService::isClosedForExit());
  EXPECT_TRUE(QDir(dir.path()).entryList({QStringLiteral("*.lock")}, QDir::Files).isEmpty());
  {
    QFile f(dir.filePath(QStringLiteral("memos.boxwell")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_FALSE(f.readAll().contains("first words"));  // the exit purges what was replaced
  }

  // Too late: every use fails with a reason, and a failed write leaves nothing in the file.
  const qint64 sizeAtClose = QFileInfo(dir.filePath(QStringLiteral("memos.boxwell"))).size();
  try {
    BoxwellService::addMemo(memo(QStringLiteral("late"), QStringLiteral("written after the close")));
    ADD_FAILURE() << "a write after the close was taken";
  } catch (const boxwell::BoxwellError& e) {
    EXPECT_NE(std::string(e.what()).find("closed for exit"), std::string::npos) << e.what();
  }
  EXPECT_THROW(BoxwellService::setThemeMode(QStringLiteral("light")), boxwell::BoxwellError);
  EXPECT_THROW(BoxwellService::getAllMemos(), boxwell::BoxwellError);
  BoxwellService::closeAll();  // a second close-all is harmless
  EXPECT_EQ(QFileInfo(dir.filePath(QStringLiteral("memos.boxwell"))).size(), sizeAtClose);

  // The next start opens what was there at the close, with no damage to step over.
  ASSERT_TRUE(waitForFuture(BoxwellService::initInFolder(dir.path())));
  EXPECT_FALSE(BoxwellService::isClosedForExit());
  EXPECT_TRUE(BoxwellService::takeStoreDamage().isEmpty());
  EXPECT_EQ(BoxwellService::getAllMemos().size(), 50);
  EXPECT_EQ(BoxwellService::getMemoById(QStringLiteral("m7"))->content, QStringLiteral("second words"));
  EXPECT_EQ(BoxwellService::getMemoById(QStringLiteral("late")), nullptr);
  EXPECT_EQ(BoxwellService::getThemeMode(), QStringLiteral("dark"));
  EXPECT_EQ(BoxwellService::getMemosForDate(DateTime::local(2025, 3, 5)).size(), 50);
  FreshState::close();
}

}  // namespace
