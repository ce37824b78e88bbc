// test-main: core
#include "core/base/clock.h"
#include "core/media/media_service.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QPromise>
#include <QTemporaryDir>

#include "core/store/path_service.h"
#include "support/future_wait.h"

namespace {

// Expected mode of stored files, owner read and write only. Folders must additionally have the
// owner execute bit.
constexpr QFileDevice::Permissions kOwnerRw = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
// Owner, group and other bits (QFile also reports the "user" bits, which repeat the owner's here).
constexpr int kModeBits = 0x7077;

// "data" is registered with PathService as the store, while "outside" holds the source files. The
// fake clock fixes the millisecond, so every stored name starts with the same number.
class MediaServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(data.isValid());
    ASSERT_TRUE(outside.isValid());
    PathService::initWithBasePath(data.path());
  }
  void TearDown() override {
    MediaService::resetForTest();
    PathService::resetForTest();
  }

  // sub puts sources with the same name into separate folders, which the same-name test needs.
  QString source(const QString& name, const QByteArray& content, const QString& sub = QString()) {
    const QString dir = sub.isEmpty() ? outside.path() : outside.path() + QLatin1Char('/') + sub;
    QDir().mkpath(dir);
    const QString path = dir + QLatin1Char('/') + name;
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
    return path;
  }

  // Paths are read relative to the data folder. A missing file reads as a marker, not as empty.
  QByteArray stored(const QString& relative) {
    QFile f(data.path() + QLatin1Char('/') + relative);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
  }

  MediaImportResult import(const QStringList& paths) {
    auto future = MediaService::importExternalFiles(paths);
    EXPECT_TRUE(waitForFuture(future));
    return future.result();
  }

  std::optional<QString> save(const QByteArray& bytes, const std::optional<QString>& name = std::nullopt) {
    auto future = MediaService::saveImageBytes(bytes, name);
    EXPECT_TRUE(waitForFuture(future));
    return future.result();
  }

  QTemporaryDir data;
  QTemporaryDir outside;
  const qint64 clock = 1741180029120;
  // fakeClock is declared after clock, so it is built from an already initialised value.
  Clock::ScopedFake fakeClock{DateTime::fromMillisecondsSinceEpoch(clock)};
};

TEST_F(MediaServiceTest, SortsByKindAndKeepsNamesAndOrder) {
  const QStringList paths = {
      source("photo.JPG", "jpg"),  source("clip.MOV", "mov"),   source("song.opus", "opus"),
      source("notes.txt", "txt"),  outside.path() + "/missing.png", source("README", "readme"),
      source("backup.tar.gz", "gz"), source("image.tif", "tif")};
  QDir().mkpath(outside.path() + "/folder.png");
  QStringList withFolder = paths;
  withFolder.insert(1, outside.path() + "/folder.png");

  // A folder named folder.png and a missing file are both skipped without disturbing the rest.
  // Kind follows the extension in any case, and a .tif, a name without an extension and a .tar.gz
  // all land in files. Within each list the input order is kept.
  const MediaImportResult r = import(withFolder);
  const QString ms = QString::number(clock);
  EXPECT_EQ(r.images, QStringList{"memo_images/" + ms + "_photo.JPG"});
  EXPECT_EQ(r.videos, QStringList{"videos/" + ms + "_clip.MOV"});
  EXPECT_EQ(r.audios, QStringList{"audios/" + ms + "_song.opus"});
  EXPECT_EQ(r.files, (QStringList{"files/" + ms + "_notes.txt", "files/" + ms + "_README",
                                  "files/" + ms + "_backup.tar.gz", "files/" + ms + "_image.tif"}));
  EXPECT_EQ(stored(r.images[0]), "jpg");
  EXPECT_EQ(stored(r.files[3]), "tif");

  // Private files and folders.
  EXPECT_EQ(QFile::permissions(data.path() + "/" + r.videos[0]) & kModeBits, kOwnerRw);
  EXPECT_EQ(QFile::permissions(data.path() + "/videos") & kModeBits, kOwnerRw | QFileDevice::ExeOwner);
}

TEST_F(MediaServiceTest, ImportedNamesStayReadableStoredPaths) {
  // Names that Linux allows but a stored path may not hold (a stream suffix, a trailing dot) or
  // that would lose their kind when cut.
  const QString longName = QString(80, QChar(0xD55C)) + ".png";  // 244 bytes: too long once prefixed
  const MediaImportResult r = import({source("12:30 notes.txt", "a"), source("draft.", "b"), source(longName, "c")});
  const QString ms = QString::number(clock);
  // The colon becomes an underscore and the trailing dot is dropped, while the millisecond prefix
  // stays.
  EXPECT_EQ(r.files, (QStringList{"files/" + ms + "_12_30 notes.txt", "files/" + ms + "_draft"}));
  ASSERT_EQ(r.images.size(), 1);
  // Each returned path must resolve under the kind it was sorted into.
  for (const QString& p : r.files) EXPECT_TRUE(PathService::tryResolveMedia(MediaKind::file, p)) << p.toStdString();
  EXPECT_TRUE(PathService::tryResolveMedia(MediaKind::image, r.images[0]));
  EXPECT_EQ(stored(r.images[0]), "c");
}

TEST_F(MediaServiceTest, SameNameInOneMillisecondNeverOverwrites) {
  const QString a = source("a.txt", "first", "one");
  const QString b = source("a.txt", "second", "two");
  // A file already stored under the first candidate name stays as it is.
  QDir().mkpath(data.path() + "/files");
  // This file takes the first name both imports would get at the fixed millisecond.
  QFile existing(data.path() + "/files/" + QString::number(clock) + "_a.txt");
  ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
  existing.write("kept");
  existing.close();

  const MediaImportResult r = import({a, b});
  ASSERT_EQ(r.files.size(), 2);
  // Both imports get names different from each other and from the existing file, yet both names
  // still end in the original "_a.txt".
  EXPECT_NE(r.files[0], r.files[1]);
  EXPECT_EQ(stored(r.files[0]), "first");
  EXPECT_EQ(stored(r.files[1]), "second");
  EXPECT_EQ(stored("files/" + QString::number(clock) + "_a.txt"), "kept");
  for (const QString& path : r.files)
    EXPECT_TRUE(QFileInfo(path).fileName().endsWith("_a.txt")) << path.toStdString();
}

TEST_F(MediaServiceTest, AFailedImportRemovesItsCopies) {
  // "videos" is a file, so the video's folder cannot be made after the image was copied.
  QFile blocker(data.path() + "/videos");
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  // The image is copied before the video's folder fails. The whole import then reports nothing,
  // and the image copy is removed again.
  const MediaImportResult r = import({source("a.png", "png"), source("b.mp4", "mp4")});
  EXPECT_TRUE(r.isEmpty());
  EXPECT_TRUE(QDir(data.path() + "/memo_images").entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(MediaServiceTest, PickAnyFilesUsesTheInstalledDialog) {
  EXPECT_TRUE(waitForFuture(MediaService::pickAnyFiles()));
  // With no picker installed, the pick still finishes, with empty lists.
  EXPECT_TRUE(MediaService::pickAnyFiles().result().isEmpty());  // no dialog installed

  const QString chosen = source("pic.png", "png");
  MediaService::setFilePicker([chosen] { return QtFuture::makeReadyFuture(QStringList{chosen}); });
  auto future = MediaService::pickAnyFiles();
  ASSERT_TRUE(waitForFuture(future));
  EXPECT_EQ(future.result().images, QStringList{"memo_images/" + QString::number(clock) + "_pic.png"});

  MediaService::setFilePicker([] { return QtFuture::makeReadyFuture(QStringList{}); });
  future = MediaService::pickAnyFiles();
  ASSERT_TRUE(waitForFuture(future));
  EXPECT_TRUE(future.result().isEmpty());

  // A chosen file that is gone by the time it is copied gives empty lists; a dialog that could not
  // be shown fails the pick, so the composer can say picking is not available.
  MediaService::setFilePicker([this] { return QtFuture::makeReadyFuture(QStringList{data.path() + "/gone.png"}); });
  future = MediaService::pickAnyFiles();
  ASSERT_TRUE(waitForFuture(future));
  EXPECT_TRUE(future.result().isEmpty());
  // The future is finished with an exception, so waiting succeeds and result() rethrows the error
  // to the caller.
  MediaService::setFilePicker([] {
    QPromise<QStringList> broken;
    broken.start();
    broken.setException(std::make_exception_ptr(std::runtime_error("no dialog")));
    broken.finish();
    return broken.future();
  });
  future = MediaService::pickAnyFiles();
  ASSERT_TRUE(waitForFuture(future));
  EXPECT_THROW(future.result(), std::runtime_error);
}

TEST_F(MediaServiceTest, SavedImageBytesGetDistinctPrivateFiles) {
  const QString expected = "memo_images/" + QString::number(clock) + "_clipboard_image.png";
  const auto first = save("one");
  // The same millisecond gives the same first candidate name, so the second save must take another
  // name.
  const auto second = save("two");  // the same millisecond
  ASSERT_TRUE(first && second);
  EXPECT_EQ(*first, expected);
  EXPECT_NE(*second, *first);
  EXPECT_EQ(stored(*first), "one");
  EXPECT_EQ(stored(*second), "two");
  EXPECT_EQ(QFile::permissions(data.path() + "/" + *first) & kModeBits, kOwnerRw);
}

TEST_F(MediaServiceTest, PastedImageNamesKeepOnlySafeExtensions) {
  struct Case {
    QString given;
    QString stored;
  };
  // Extensions from the listed image types are kept, and others become .png. Path parts are
  // dropped, a newline is removed, and a name without an extension gets .png.
  const QList<Case> cases = {
      {"5_clipboard_image.jpeg", "memo_images/5_clipboard_image.jpeg"},
      {"5_clipboard_image.webp", "memo_images/5_clipboard_image.webp"},
      {"6_clipboard_image.svg+xml", "memo_images/6_clipboard_image.png"},
      {"7_clipboard_image.html", "memo_images/7_clipboard_image.png"},
      {"../../escape.png", "memo_images/escape.png"},
      {"..\\..\\win.gif", "memo_images/win.gif"},
      {"bad\nname.png", "memo_images/badname.png"},
      {"noext", "memo_images/noext.png"},
  };
  for (const Case& c : cases) EXPECT_EQ(save("x", c.given).value_or("<none>"), c.stored) << c.given.toStdString();
  // Nothing usable: the default name.
  EXPECT_EQ(save("x", QStringLiteral("..")).value_or("<none>"),
            "memo_images/" + QString::number(clock) + "_clipboard_image.png");
  // The "../../escape.png" case must not have written outside the data folder.
  EXPECT_FALSE(QFile::exists(data.path() + "/../escape.png"));
}

TEST_F(MediaServiceTest, NoDataFolderGivesNeutralResults) {
  // With no data folder registered, an import gives empty lists and a save gives no path.
  PathService::resetForTest();
  EXPECT_TRUE(import({source("a.png", "png")}).isEmpty());
  EXPECT_FALSE(save("x"));
}

}  // namespace
