// test-main: widgets
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "core/store/path_service.h"
#include "support/fake_media_player.h"
#include "ui/kit/app_shell.h"
#include "ui/cards/media/audio_player_widget.h"
#include "ui/cards/media/file_card_widget.h"
#include "ui/viewers/image_viewer_screen.h"
#include "ui/cards/media/inline_video_player.h"

namespace {

// The largest change between neighbouring pixels: a sharp edge jumps at once, a blurred one
// spreads over many pixels.
int sharpestStep(const QImage& image, const QRect& area) {
  // Sums the absolute red, green and blue differences of horizontally adjacent pixels, up to 765,
  // and keeps the largest; x stops before right() so x + 1 stays inside the area.
  int best = 0;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x < area.right(); ++x) {
      const QColor a = image.pixelColor(x, y);
      const QColor b = image.pixelColor(x + 1, y);
      best = std::max(best, std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
                                std::abs(a.blue() - b.blue()));
    }
  }
  return best;
}

// Saves a rendering when TAVIO_SHOTS_DIR names a folder (for people to look at).
void keep(QWidget* w, const char* name) {
  const QString folder = qEnvironmentVariable("TAVIO_SHOTS_DIR");
  // When the variable is unset or empty, nothing is saved.
  if (!folder.isEmpty()) w->grab().save(folder + "/players-" + name + ".png");
}

// Fixture that creates the media folders under a temporary data folder and installs the fake media
// player so playback is simulated.
class PlayersLookTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    AppShell::localeNotifier().set(QStringLiteral("en"));
    PathService::initWithBasePath(dir.path());
    for (const char* folder : {"videos", "audios", "files", "memo_images"}) QDir(dir.path()).mkpath(folder);
    FakeMediaPlayer::install();
  }
  void TearDown() override {
    FakeMediaPlayer::uninstall();
    PathService::resetForTest();
  }
  // Renders a one-second 320x180 test pattern with ffmpeg from the PATH; returns false when ffmpeg
  // is absent, fails, or takes over 60 s, so the caller can skip.
  bool makeClip(const QString& stored) {
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (ffmpeg.isEmpty()) return false;
    QProcess p;
    p.start(ffmpeg, {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=320x180:rate=5", "-t", "1", "-pix_fmt",
                     "yuv420p", dir.path() + "/" + stored});
    return p.waitForFinished(60000) && p.exitCode() == 0;
  }
  QTemporaryDir dir;
};

// A veiled video shows only blurred pixels, before and after its thumbnail arrives.
TEST_F(PlayersLookTest, VeiledVideoNeverShowsItsPlainThumbnail) {
  if (!makeClip("videos/1_clip.mp4")) GTEST_SKIP() << "ffmpeg could not make a clip";
  // The two players differ only in the third constructor argument.
  InlineVideoPlayer veiled("videos/1_clip.mp4", true, true, false);
  InlineVideoPlayer plain("videos/1_clip.mp4", true, false, false);
  veiled.resize(400, 225);
  plain.resize(400, 225);
  veiled.grab();  // before the thumbnail: the blurred placeholder
  // Thumbnails arrive asynchronously, so the test waits up to 30 s for both.
  ASSERT_TRUE(QTest::qWaitFor([&] { return veiled.thumbnailPath().has_value() && plain.thumbnailPath().has_value(); }, 30000));
  // Both players take the height the veiled one reports for 400 px, so the two grabs cover the
  // same area.
  const int h = veiled.heightForWidth(400);
  veiled.resize(400, h);
  plain.resize(400, h);
  const QImage v = veiled.grab().toImage();
  const QImage p = plain.grab().toImage();
  const QRect band(10, 10, 380, 30);  // away from the badge
  // The plain thumbnail's sharpest step must exceed three times the veiled one's.
  EXPECT_GT(sharpestStep(p, band), 3 * sharpestStep(v, band));
  keep(&veiled, "video-veiled");
  keep(&plain, "video-thumbnail");
}

TEST_F(PlayersLookTest, RowsAndViewerRender) {
  // An empty audio file is enough because playback goes through the fake player.
  QFile(dir.path() + "/audios/1_song.m4a").open(QIODevice::WriteOnly);
  QFile pdf(dir.path() + "/files/1741180029120_report.pdf");
  ASSERT_TRUE(pdf.open(QIODevice::WriteOnly));
  // 245000 bytes gives the file row a size to show.
  pdf.write(QByteArray(245'000, 'x'));
  pdf.close();

  QWidget card;
  card.setAutoFillBackground(true);
  auto* column = new QVBoxLayout(&card);
  // With a duration of 185000 ms, advancing to 70000 ms leaves 115000 ms, shown as "01:55".
  FakeMediaPlayer::script().duration = 185'000;
  auto* audio = new AudioPlayerWidget("audios/1_song.m4a", false, false, &card);
  audio->setOnOpenMedia([](SidePanelContentPtr) {});
  column->addWidget(audio);
  column->addWidget(new AudioPlayerWidget("audios/1_song.m4a", true, false, &card));
  column->addWidget(new FileCardWidget("files/1741180029120_report.pdf", false, false, &card));
  column->addWidget(new FileCardWidget("files/1741180029120_report.pdf", true, false, &card));
  card.resize(420, card.sizeHint().height());
  card.show();
  audio->togglePlayPause();
  ASSERT_TRUE(QTest::qWaitFor([&] { return audio->isPlaying(); }, 5000));
  // The first fake player created is the one behind the first audio row.
  FakeMediaPlayer::created().first()->advanceTo(70'000);
  EXPECT_EQ(audio->remainingText(), QStringLiteral("01:55"));
  const QImage shot = card.grab().toImage();
  EXPECT_FALSE(shot.isNull());
  keep(&card, "audio-and-file-rows");

  QImage photo(640, 400, QImage::Format_RGB32);
  photo.fill(QColor(0x3a, 0x7b, 0xd5));
  ASSERT_TRUE(photo.save(dir.path() + "/memo_images/1_a.png"));
  ASSERT_TRUE(photo.save(dir.path() + "/memo_images/2_b.png"));
  // The viewer opens on the second image.
  ImageViewerScreen viewer({dir.path() + "/memo_images/1_a.png", dir.path() + "/memo_images/2_b.png"}, 1);
  viewer.resize(800, 600);
  viewer.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return viewer.isLoaded(1); }, 5000));
  const QImage v = viewer.grab().toImage();
  // Contain fit scales 640x400 by 1.25 to 800x500 in the 800x600 viewer, leaving 50 px black bands
  // above and below; (400, 300) is inside the photo and (400, 20) inside the top band.
  EXPECT_EQ(v.pixelColor(400, 300), QColor(0x3a, 0x7b, 0xd5));  // contain fit, centred
  EXPECT_EQ(v.pixelColor(400, 20), QColor(Qt::black));           // letterbox on black
  keep(&viewer, "image-viewer");
}

}  // namespace
