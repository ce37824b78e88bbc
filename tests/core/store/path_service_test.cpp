#include "core/store/path_service.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class PathServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tmp_.isValid());
    root_ = QDir::cleanPath(tmp_.path());
    base_ = root_ + "/Documents";
    QDir().mkpath(base_ + "/memo_images");
    QDir().mkpath(root_ + "/Documents2");
    QDir().mkpath(root_ + "/outside");
    QFile::link(root_ + "/outside", base_ + "/leak");           // leads out
    QFile::link(base_ + "/memo_images", base_ + "/pictures");   // stays inside
    QFile::link(root_ + "/nowhere", base_ + "/dangling");       // leads nowhere
    PathService::initWithBasePath(base_);
  }
  void TearDown() override { PathService::resetForTest(); }

  QTemporaryDir tmp_;
  QString root_;
  QString base_;
};

TEST_F(PathServiceTest, ResolvesPathsInsideTheDataFolder) {
  struct Case {
    QString stored;
    QString expected;
  } cases[] = {
      {"memo_images/1_a.png", base_ + "/memo_images/1_a.png"},
      {"memo_images\\1_a.png", base_ + "/memo_images/1_a.png"},  // stored by a Windows device
      {"files/x/../y.txt", base_ + "/files/y.txt"},
      {"./videos//2_b.mp4", base_ + "/videos/2_b.mp4"},
      {"", base_},
      {".", base_},
      {base_, base_},
      {base_ + "/audios/3_c.m4a", base_ + "/audios/3_c.m4a"},
      {"pictures/1_a.png", base_ + "/pictures/1_a.png"},
      {"memo_images/notes.boxwell.png", base_ + "/memo_images/notes.boxwell.png"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PathService::toAbsolute(c.stored), c.expected) << c.stored.toStdString();
  }
}

TEST_F(PathServiceTest, RefusesEveryEscape) {
  const QString cases[] = {
      "..\\x",
      "../x",
      "memo_images/../../x",
      "/etc/passwd",
      root_ + "/Documents2/a.png",  // sibling whose name begins with the data folder's name
      "../Documents2/a.png",
      root_,
      "leak/secret.txt",  // a link inside that leads out
      "leak",
      "dangling/x",
      QString("memo_images/a") + QChar(u'\0') + ".png",
      "memos.boxwell",
      "Settings.BOXWELL",
      "memos.boxwellc",
      "memos.lock",
      "memos.boxwell.corrupt-1700000000000",
  };
  for (const auto& stored : cases) {
    try {
      PathService::toAbsolute(stored);
      ADD_FAILURE() << "accepted " << stored.toStdString();
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), ("Path escapes app directory: " + stored.toStdString()).c_str());
    }
  }
}

TEST_F(PathServiceTest, ToRelativeStripsTheDataFolderOnly) {
  EXPECT_EQ(PathService::toRelative(base_ + "/memo_images/1_a.png"), "memo_images/1_a.png");
  EXPECT_EQ(PathService::toRelative(base_ + "/files/../files/b.txt"), "files/b.txt");
  const QString outside = root_ + "/Documents2/../outside//a.png";
  EXPECT_EQ(PathService::toRelative(outside), outside);  // unchanged, not normalised
  EXPECT_EQ(PathService::toRelative(base_), base_);
  for (const QString p : {"memo_images/1_a.png", "files\\sub\\x.pdf", "a/./b/../c.txt"}) {
    EXPECT_EQ(PathService::toRelative(PathService::toAbsolute(p)), QDir::cleanPath(QString(p).replace('\\', '/')));
  }
}

TEST(PathServiceInit, BeforeInitNothingResolves) {
  PathService::resetForTest();
  EXPECT_TRUE(PathService::basePath().isEmpty());
  EXPECT_THROW(PathService::toAbsolute("memo_images/a.png"), std::logic_error);
}

}  // namespace
