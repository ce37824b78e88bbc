// test-main: core
#include "core/media/media_storage.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "support/future_wait.h"

namespace {

// ASSERT_TRUE returns only from this helper, so a failed open is reported but the calling test
// carries on.
void writeBytes(const QString& path, qint64 n) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
  f.write(QByteArray(n, 'x'));
}

// measure yields one size per folder in a fixed order, memo_images first and thumbnails last. A
// missing folder counts as 0, and files lying directly in the base are not counted.
TEST(MediaStorage, MeasuresTheFourFoldersInOrder) {
  QTemporaryDir base;
  ASSERT_TRUE(QDir(base.path()).mkpath("memo_images"));
  ASSERT_TRUE(QDir(base.path()).mkpath("thumbnails"));
  writeBytes(base.filePath("memo_images/1_a.png"), 1024);
  writeBytes(base.filePath("thumbnails/t.jpg"), 7);
  writeBytes(base.filePath("files_not_shown.bin"), 99);
  QFuture<QList<qint64>> f = MediaStorage::measure(base.path());
  ASSERT_TRUE(waitForFuture(f));
  EXPECT_EQ(f.result(), (QList<qint64>{1024, 0, 0, 7}));  // videos and audios are missing
}

TEST(MediaStorage, ClearingThumbnailsTable) {
  QTemporaryDir base, elsewhere;
  const QString thumbs = base.filePath("thumbnails");

  // Missing: nothing to delete and no folder made.
  EXPECT_TRUE(MediaStorage::clearThumbnailsNow(base.path()));
  EXPECT_FALSE(QFileInfo::exists(thumbs));

  // Filled: emptied and there again.
  ASSERT_TRUE(QDir(base.path()).mkpath("thumbnails/sub"));
  writeBytes(thumbs + "/a.jpg", 3);
  writeBytes(thumbs + "/sub/b.jpg", 3);
  EXPECT_TRUE(MediaStorage::clearThumbnailsNow(base.path()));
  EXPECT_TRUE(QFileInfo(thumbs).isDir());
  EXPECT_TRUE(QDir(thumbs).isEmpty());

  // A link: only the link goes.
  ASSERT_TRUE(QDir(thumbs).removeRecursively());
  writeBytes(elsewhere.filePath("precious.jpg"), 3);
  // thumbs becomes a symbolic link to another directory. The call must replace the link with a
  // real empty folder and leave the target's files alone.
  ASSERT_TRUE(QFile::link(elsewhere.path(), thumbs));
  EXPECT_TRUE(MediaStorage::clearThumbnailsNow(base.path()));
  EXPECT_FALSE(QFileInfo(thumbs).isSymLink());
  EXPECT_TRUE(QFileInfo(thumbs).isDir());
  EXPECT_TRUE(QFile::exists(elsewhere.filePath("precious.jpg")));

  // No data folder never means "/thumbnails".
  EXPECT_FALSE(MediaStorage::clearThumbnailsNow(QString()));
  EXPECT_FALSE(MediaStorage::clearThumbnailsNow(QStringLiteral("relative")));
}

}  // namespace
