/*
 * Checks that AppTempDirectory::clearFolder empties a folder but leaves anything a link inside it
 * points to, treats a missing folder as already cleared, and refuses and leaves alone every folder
 * that isSafe rejects. It also checks that ensure() returns a folder directly inside the canonical
 * temporary folder that group and others cannot read and others cannot write. Each test builds its
 * trees under QTemporaryDir objects, which delete themselves when they go out of scope.
 */
#include "core/platform/app_temp_directory.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// ASSERT_TRUE in a void helper only returns from the helper, not from the calling test, but the
// failure is still recorded and the path is printed with it.
void writeFile(const QString& path, const QByteArray& bytes = "x") {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
  f.write(bytes);
}

// Hidden and system entries are listed too and "." and ".." are left out, so an empty list means
// nothing at all is left in the folder.
QStringList entries(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

// Emptying the folder removes what lies in it, links included, and nothing a link points to.
TEST(AppTempDirectory, ClearEmptiesTheFolderAndNeverFollowsALinkOut) {
  QTemporaryDir cache;   // stands for the app's folder, directly inside the temporary folder
  QTemporaryDir outside;  // a sibling that must survive
  ASSERT_TRUE(cache.isValid() && outside.isValid());
  ASSERT_TRUE(QDir(cache.path()).mkpath(QStringLiteral("nested/deeper")));
  writeFile(cache.filePath(QStringLiteral("installer.bin")));
  writeFile(cache.filePath(QStringLiteral("nested/deeper/part.tmp")));
  writeFile(outside.filePath(QStringLiteral("keep.txt")), "keep");
  ASSERT_TRUE(QDir(outside.path()).mkpath(QStringLiteral("sub")));
  writeFile(outside.filePath(QStringLiteral("sub/keep2.txt")), "keep");
  // If clearFolder followed this link, the sibling's contents would be deleted; the checks after
  // the call would then fail.
  ASSERT_TRUE(QFile::link(outside.path(), cache.filePath(QStringLiteral("linkToFolder"))));
  // Removing this link must leave keep.txt itself in place.
  ASSERT_TRUE(QFile::link(outside.filePath(QStringLiteral("keep.txt")), cache.filePath(QStringLiteral("linkToFile"))));
  // A link inside a nested folder too.
  ASSERT_TRUE(QFile::link(outside.path(), cache.filePath(QStringLiteral("nested/inner"))));

  // The call must report success even though some entries are links whose targets are left where
  // they are.
  EXPECT_TRUE(AppTempDirectory::clearFolder(cache.path()));

  // Only the contents go; the folder itself stays.
  EXPECT_TRUE(QDir(cache.path()).exists());
  EXPECT_TRUE(entries(cache.path()).isEmpty()) << entries(cache.path()).join(',').toStdString();
  // QDir sorts entries by name by default, so the expected list is in alphabetical order.
  EXPECT_EQ(entries(outside.path()), (QStringList{QStringLiteral("keep.txt"), QStringLiteral("sub")}));
  EXPECT_TRUE(QFile::exists(outside.filePath(QStringLiteral("sub/keep2.txt"))));
}

TEST(AppTempDirectory, AMissingFolderCountsAsCleared) {
  QTemporaryDir base;
  // The unique name of base is reused under a made-up prefix, so the path should not exist;
  // nothing in the test creates it.
  const QString missing = QDir::tempPath() + QStringLiteral("/tavio-test-missing-") + QFileInfo(base.path()).fileName();
  EXPECT_TRUE(AppTempDirectory::clearFolder(missing));
  // Clearing a missing folder must not create it.
  EXPECT_FALSE(QFileInfo::exists(missing));
}

// Only a real folder of this user, directly inside the temporary folder, is ever emptied.
TEST(AppTempDirectory, UnsafeFoldersAreRefusedAndLeftAlone) {
  QTemporaryDir cache, target;
  ASSERT_TRUE(cache.isValid() && target.isValid());
  writeFile(target.filePath(QStringLiteral("precious")));
  ASSERT_TRUE(QDir(cache.path()).mkpath(QStringLiteral("deeper")));
  writeFile(cache.filePath(QStringLiteral("deeper/file")));
  // The link is a sibling of cache directly inside the temporary folder, so it passes the
  // one-level rule and can be refused only because it is a link.
  const QString link = cache.path() + QStringLiteral("-link");
  ASSERT_TRUE(QFile::link(target.path(), link));

  struct Case {
    QString folder;
    bool safe;
  };
  // The "/../" case resolves to target, which also sits directly inside the temporary folder, so
  // it counts as safe. The relative name is refused even though it names a real folder.
  const Case cases[] = {
      {cache.path(), true},
      {link, false},                                           // a link planted in the temporary folder
      {QDir::tempPath(), false},                               // the temporary folder itself
      {cache.filePath(QStringLiteral("deeper")), false},       // deeper than one level
      {QFileInfo(cache.path()).fileName(), false},             // relative
      {cache.path() + QStringLiteral("/../") + QFileInfo(target.path()).fileName(), true},  // still one level
      {QStringLiteral("/"), false},
      {QString(), false},
  };
  for (const Case& c : cases) EXPECT_EQ(AppTempDirectory::isSafe(c.folder), c.safe) << c.folder.toStdString();

  // A refused folder must be left untouched, so the file reached through the link survives.
  EXPECT_FALSE(AppTempDirectory::clearFolder(link));
  EXPECT_TRUE(QFile::exists(target.filePath(QStringLiteral("precious"))));
  EXPECT_FALSE(AppTempDirectory::clearFolder(cache.filePath(QStringLiteral("deeper"))));
  EXPECT_TRUE(QFile::exists(cache.filePath(QStringLiteral("deeper/file"))));
  // The link lies outside both QTemporaryDir folders, so neither of them removes it at scope end.
  QFile::remove(link);
}

TEST(AppTempDirectory, TheRealFolderIsMadePrivateInsideTheTemporaryFolder) {
  const QString folder = AppTempDirectory::ensure();
  ASSERT_FALSE(folder.isEmpty());
  // The folder is compared with the canonical temporary path, because the temporary path may
  // itself be reached through a link.
  EXPECT_EQ(QFileInfo(folder).absolutePath(), QFileInfo(QDir::tempPath()).canonicalFilePath());
  // The mask keeps only group read, other read and other write; all three must be off.
  EXPECT_EQ(QFileInfo(folder).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther), 0);
}

}  // namespace
