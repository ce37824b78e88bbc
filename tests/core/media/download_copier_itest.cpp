// test-main: core
#include "core/media/download_copier.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "core/store/path_service.h"
#include "support/future_wait.h"

namespace {

// Two temporary folders: the target Downloads folder is made inside "downloads", while "outside"
// is registered with PathService as the data folder the sources must come from. Tests change the
// target by assigning to folder between copies.
class DownloadCopierTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(downloads.isValid());
    ASSERT_TRUE(outside.isValid());
    folder = downloads.path() + QStringLiteral("/Downloads");
    ASSERT_TRUE(QDir().mkpath(folder));
    // The provider captures this, so each later assignment to folder takes effect at the next copy
    // call.
    DownloadCopier::setDownloadsFolderProvider([this] { return folder; });
    ASSERT_TRUE(QDir().mkpath(outside.path() + QStringLiteral("/files")));
    PathService::initWithBasePath(outside.path());  // the data folder the copies come from
  }
  void TearDown() override {
    // The provider and PathService are process-wide, so both are reset to keep one test from
    // leaking into the next.
    DownloadCopier::resetForTest();
    PathService::resetForTest();
  }

  QString source(const QString& name, const QByteArray& content) {
    // Sources go under files/ in the data folder. The last test shows that files elsewhere in it
    // are refused.
    const QString path = outside.path() + QStringLiteral("/files/") + name;
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
    return path;
  }

  DownloadCopier::Result copy(const QString& src, const QString& name, const QString& ext) {
    auto future = DownloadCopier::copyToDownloads(src, name, ext);
    EXPECT_TRUE(waitForFuture(future));
    return future.result();
  }

  static QByteArray read(const QString& path) {
    QFile f(path);
    // A missing file reads as a marker rather than as empty, so an empty copy and an absent one
    // compare differently.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
  }

  // Hidden and system files are listed too, so any leftover partial file would show up in the
  // counts.
  QStringList listing() const { return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System); }

  QTemporaryDir downloads;
  QTemporaryDir outside;
  QString folder;
};

TEST(DownloadCopierNames, ExtensionOfAPath) {
  // Only the final path component is read. Its last dot starts the extension, and the letter case
  // is kept.
  EXPECT_EQ(DownloadCopier::extensionOf("memo_images/1741_Holiday.photo.JPG"), ".JPG");
  EXPECT_EQ(DownloadCopier::extensionOf("C:\\x\\README"), "");
  EXPECT_EQ(DownloadCopier::extensionOf("files/.hidden"), "");
  EXPECT_EQ(DownloadCopier::extensionOf("a.dir/file"), "");
}

// With IMG_1.png already present, the first copy becomes "IMG_1 (1).png" and the second "IMG_1
// (2).png", leaving three files. The source's time is set 30 days back, yet the copy's time must
// be within about two seconds of now or later.
TEST_F(DownloadCopierTest, CopiesWithNowAsModificationTimeAndNeverReplaces) {
  const QString src = source("a.png", "first");
  {
    QFile f(src);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addDays(-30), QFileDevice::FileModificationTime));
  }
  QFile existing(folder + "/IMG_1.png");
  ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
  existing.write("keep me");
  existing.close();

  const QDateTime before = QDateTime::currentDateTime().addSecs(-2);
  const auto r1 = copy(src, "IMG_1", ".png");
  ASSERT_TRUE(r1.ok) << r1.error.toStdString();
  EXPECT_EQ(QFileInfo(r1.path).fileName(), "IMG_1 (1).png");
  EXPECT_EQ(read(r1.path), "first");
  EXPECT_GE(QFileInfo(r1.path).lastModified(), before);
  EXPECT_EQ(read(folder + "/IMG_1.png"), "keep me");

  const auto r2 = copy(src, "IMG_1", ".png");
  ASSERT_TRUE(r2.ok);
  EXPECT_EQ(QFileInfo(r2.path).fileName(), "IMG_1 (2).png");
  EXPECT_EQ(listing().size(), 3);
}

TEST_F(DownloadCopierTest, HostileNamesStayInsideDownloads) {
  const QString src = source("b.txt", "data");
  // Directory parts and dot names are reduced to a plain name inside the folder. Canonical paths
  // are compared because the temporary path may pass through symlinks.
  for (const QString& name : {QStringLiteral("../escape"), QStringLiteral("/tmp/abs"), QStringLiteral("..")}) {
    const auto r = copy(src, name, ".txt");
    ASSERT_TRUE(r.ok) << name.toStdString();
    EXPECT_EQ(QFileInfo(r.path).absolutePath(), QFileInfo(folder).canonicalFilePath()) << name.toStdString();
  }
  EXPECT_FALSE(QFileInfo::exists(downloads.path() + "/escape.txt"));
}

TEST_F(DownloadCopierTest, ExistingSymlinkTargetIsNotFollowed) {
  const QString victim = source("victim.txt", "original");
  // link.txt points at a file in the data folder. Writing through it would overwrite "victim", so
  // the copy must take the next free name instead.
  ASSERT_TRUE(QFile::link(victim, folder + "/link.txt"));
  const auto r = copy(source("c.txt", "new"), "link", ".txt");
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(QFileInfo(r.path).fileName(), "link (1).txt");
  EXPECT_EQ(read(victim), "original");
}

TEST_F(DownloadCopierTest, FailuresCarryTheirText) {
  // An empty path from the provider counts as no folder at all.
  folder.clear();
  const auto noFolder = copy(source("d.txt", "x"), "d", ".txt");
  EXPECT_FALSE(noFolder.ok);
  EXPECT_EQ(noFolder.error, "Downloads directory unavailable");

  // A folder the platform names but that is not there yet is made.
  folder = downloads.path() + "/new/Downloads";
  const auto made = copy(source("e.txt", "y"), "e", ".txt");
  ASSERT_TRUE(made.ok) << made.error.toStdString();
  EXPECT_EQ(read(folder + "/e.txt"), "y");
  // A file where the folder should be is no folder.
  folder = source("plain-file", "z");
  const auto blocked = copy(source("f.txt", "x"), "f", ".txt");
  EXPECT_FALSE(blocked.ok);
  EXPECT_EQ(blocked.error, "Downloads directory unavailable");

  folder = downloads.path() + "/Downloads";
  // A missing source fails with some error text and leaves nothing behind in Downloads.
  const auto missing = copy(outside.path() + "/files/nope.txt", "nope", ".txt");
  EXPECT_FALSE(missing.ok);
  EXPECT_FALSE(missing.error.isEmpty());
  EXPECT_TRUE(listing().isEmpty());

  // Only media files leave the data folder: not its other files, not the store's.
  for (const QString& name : {QStringLiteral("taxes.pdf"), QStringLiteral("settings.boxwell")}) {
    QFile f(outside.path() + "/" + name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    // The same ".pdf" extension is asked for both files. Refusal depends on where the source lies,
    // and the error starts with a fixed prefix.
    const auto refused = copy(f.fileName(), "x", ".pdf");
    EXPECT_FALSE(refused.ok) << name.toStdString();
    EXPECT_TRUE(refused.error.startsWith("Path escapes app directory: ")) << refused.error.toStdString();
  }
  EXPECT_TRUE(listing().isEmpty());
}

}  // namespace
