// test-main: core
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "core/media/media_service.h"
#include "core/store/path_service.h"
#include "support/future_wait.h"

namespace {

class VideoThumbnailTest : public ::testing::Test {
 protected:
  // PathService points at the temporary directory before each test and is reset after it. Relative
  // "videos/..." paths thus resolve inside it, and no base path is left for later tests.
  void SetUp() override {
    ASSERT_TRUE(data.isValid());
    PathService::initWithBasePath(data.path());
    QDir().mkpath(data.path() + "/videos");
  }
  void TearDown() override { PathService::resetForTest(); }

  // A one-second test-pattern clip of the given size, made with ffmpeg.
  QString makeClip(const QString& name, int width, int height) {
    // Returns an empty path when ffmpeg is absent, fails, or runs over a minute, so the caller can
    // skip or fail.
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (ffmpeg.isEmpty()) return {};
    const QString out = data.path() + "/videos/" + name;
    QProcess p;
    p.start(ffmpeg, {"-v", "error", "-y", "-f", "lavfi", "-i",
                     QStringLiteral("testsrc=size=%1x%2:rate=5").arg(width).arg(height), "-t", "1",
                     "-pix_fmt", "yuv420p", out});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) return {};
    return out;
  }

  // Waits up to 30 seconds for the asynchronous thumbnail and yields its path, or nothing when
  // none could be made.
  std::optional<QString> thumbnail(const QString& stored) {
    auto future = MediaService::generateVideoThumbnail(stored);
    EXPECT_TRUE(waitForFuture(future, 30000));
    return future.result();
  }

  QTemporaryDir data;
};

TEST_F(VideoThumbnailTest, FirstFrameAtMostTwoHundredHigh) {
  // Only the first clip decides whether the test is skipped; once ffmpeg works, the second clip
  // must succeed.
  if (makeClip("1_wide.mp4", 640, 360).isEmpty()) GTEST_SKIP() << "ffmpeg could not make a clip";
  ASSERT_FALSE(makeClip("2_small.webm", 160, 120).isEmpty());

  const auto wide = thumbnail(QStringLiteral("videos/1_wide.mp4"));
  ASSERT_TRUE(wide);
  EXPECT_TRUE(wide->startsWith(data.path() + "/thumbnails/"));
  QImage image;
  ASSERT_TRUE(image.load(*wide, "JPG"));
  EXPECT_EQ(image.height(), MediaService::kThumbnailHeight);
  // A 640x360 clip scaled to height 200 gives 640 × 200 / 360 ≈ 355.6, hence 356 within one pixel.
  EXPECT_NEAR(image.width(), 356, 1);  // the aspect ratio is kept, the width has no limit
  // The test pattern's fourth bar is blue: a decoded frame in the right colours.
  const QColor bar = image.pixelColor(image.width() * 7 / 16, image.height() / 4);
  EXPECT_GT(bar.blue(), 200);
  EXPECT_LT(bar.red(), 60);
  EXPECT_LT(bar.green(), 60);
  // The mask keeps the owner, group and other bits of the Qt permissions. The thumbnail must be
  // readable and writable by its owner and open to nobody else.
  EXPECT_EQ(QFile::permissions(*wide) & 0x7077, QFileDevice::ReadOwner | QFileDevice::WriteOwner);

  // A smaller video is not enlarged.
  const auto small = thumbnail(QStringLiteral("videos/2_small.webm"));
  ASSERT_TRUE(small);
  ASSERT_TRUE(image.load(*small, "JPG"));
  EXPECT_EQ(image.height(), 120);
  // Each video gets its own thumbnail file.
  EXPECT_NE(*small, *wide);

  // A second request for the same video replaces its thumbnail.
  EXPECT_EQ(thumbnail(QStringLiteral("videos/1_wide.mp4")), wide);
}

TEST_F(VideoThumbnailTest, NoThumbnailForWhatIsNoVideo) {
  QFile fake(data.path() + "/videos/3_fake.mp4");
  ASSERT_TRUE(fake.open(QIODevice::WriteOnly));
  fake.write("this is no video at all");
  fake.close();
  // A fake file with a video name, a sound-only clip, a missing file and a path leaving the data
  // folder must each give no thumbnail.
  EXPECT_FALSE(thumbnail(QStringLiteral("videos/3_fake.mp4")));
  // A sound without pictures.
  const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
  if (!ffmpeg.isEmpty() &&
      QProcess::execute(ffmpeg, {"-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440:duration=1",
                                 data.path() + "/videos/4_sound.webm"}) == 0) {
    EXPECT_FALSE(thumbnail(QStringLiteral("videos/4_sound.webm")));
  }
  EXPECT_FALSE(thumbnail(QStringLiteral("videos/absent.mp4")));
  EXPECT_FALSE(thumbnail(QStringLiteral("../outside.mp4")));
}

}  // namespace
