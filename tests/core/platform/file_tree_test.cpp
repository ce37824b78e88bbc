/*
 * Tests FileTree::size and FileTree::remove on small trees built under QTemporaryDir. size sums
 * file bytes: it follows links to files and folders, counts a folder reached twice only once, and
 * counts a dangling link as zero. remove deletes a link or a whole tree without touching any link
 * target, treats a missing path as success and refuses an empty path.
 */
#include "core/platform/file_tree.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// Writes exactly n bytes, so each expected size is simply a sum of the n values.
void writeBytes(const QString& path, qint64 n) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
  f.write(QByteArray(n, 'x'));
}

TEST(FileTree, SizeCountsFilesFollowsLinksAndDoesNotLoop) {
  QTemporaryDir root, elsewhere;
  const QString base = root.path();
  // A path that does not exist has size 0 rather than an error.
  EXPECT_EQ(FileTree::size(base + "/missing"), 0);

  ASSERT_TRUE(QDir(base).mkpath("media/nested/deeper"));
  writeBytes(base + "/media/a", 100);
  writeBytes(base + "/media/nested/b", 20);
  writeBytes(base + "/media/nested/deeper/c", 3);
  // 100 + 20 + 3 = 123 bytes over three levels of folders.
  EXPECT_EQ(FileTree::size(base + "/media"), 123);

  writeBytes(elsewhere.filePath("outside"), 1000);
  ASSERT_TRUE(QFile::link(elsewhere.filePath("outside"), base + "/media/fileLink"));   // counts as the file
  ASSERT_TRUE(QFile::link(elsewhere.path(), base + "/media/folderLink"));              // descended into
  ASSERT_TRUE(QFile::link(base + "/media", base + "/media/nested/loop"));              // back up: once only
  ASSERT_TRUE(QFile::link(base + "/gone", base + "/media/dangling"));                  // counts 0
  // 123 for the real files, plus 1000 through fileLink, plus the same 1000-byte file again through
  // folderLink. The loop back to media and the dangling link add nothing.
  EXPECT_EQ(FileTree::size(base + "/media"), 123 + 1000 + 1000);
}

TEST(FileTree, RemoveTakesALinkAwayAndLeavesItsTarget) {
  QTemporaryDir root, elsewhere;
  writeBytes(elsewhere.filePath("keep"), 5);
  const QString link = root.filePath("link");
  ASSERT_TRUE(QFile::link(elsewhere.path(), link));
  // Only the link is removed; its target folder and the file in it stay.
  EXPECT_TRUE(FileTree::remove(link));
  EXPECT_FALSE(QFileInfo(link).isSymLink());
  EXPECT_TRUE(QFile::exists(elsewhere.filePath("keep")));

  ASSERT_TRUE(QDir(root.path()).mkpath("tree/sub"));
  writeBytes(root.filePath("tree/sub/f"), 1);
  ASSERT_TRUE(QFile::link(elsewhere.path(), root.filePath("tree/sub/inner")));
  // Removing the tree also removes the link nested inside it, without going into the link's
  // target.
  EXPECT_TRUE(FileTree::remove(root.filePath("tree")));
  EXPECT_FALSE(QFileInfo::exists(root.filePath("tree")));
  EXPECT_TRUE(QFile::exists(elsewhere.filePath("keep")));
  // Removing a path that is already absent counts as success; an empty path is refused.
  EXPECT_TRUE(FileTree::remove(root.filePath("never-there")));
  EXPECT_FALSE(FileTree::remove(QString()));
}

}  // namespace
