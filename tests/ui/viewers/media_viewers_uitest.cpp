// test-main: widgets
// The video and audio viewers: time text, swipe to dismiss, play/pause, downloads, and a smoke
// test of the real players on clips made with GStreamer's test sources.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QVariantAnimation>
#include <QVideoFrame>
#include <QVideoSink>
#include <gtest/gtest.h>

#include "core/base/clock.h"
#include "core/media/download_copier.h"
#include "core/store/path_service.h"
#include "support/fresh_state.h"
#include "support/fake_media_player.h"
#include "ui/cards/media/seek_slider.h"
#include "ui/kit/app_shell.h"
#include "ui/viewers/audio_player_screen.h"
#include "ui/viewers/media_download.h"
#include "ui/viewers/player_message.h"
#include "ui/viewers/swipe_dismiss_motion.h"
#include "ui/viewers/video_player_screen.h"

namespace {

// Fixture that gives each test a fresh state in a temporary folder with one stored video and one
// stored audio, a fake media player and player messages collected in messages instead of shown.
class MediaViewersTest : public ::testing::Test {
 protected:
  // Order matters: the state is opened before files are written under its folder, and the fake
  // player and message sink are installed before any viewer is built, since the tests expect
  // viewers made afterwards to use them.
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(FreshState::open(dir.path()));
    AppShell::localeNotifier().set(QStringLiteral("en"));
    // touch cannot create folders, so the videos and audios folders that the stored paths point
    // into are made first.
    for (const char* f : {"videos", "audios"}) QDir(dir.path()).mkpath(QString::fromLatin1(f));
    touch(QStringLiteral("videos/1700000000000_clip.mp4"));
    touch(QStringLiteral("audios/1700000000000_song.mp3"));
    FakeMediaPlayer::install();
    // Only the text is kept; the int passed with each message is ignored.
    PlayerMessage::setSinkForTest([this](const QString& text, int) { messages << text; });
  }
  // Clears every hook that SetUp or a test installs, so the next test starts from the defaults;
  // the name asker and copier are cleared even when a test never set them.
  void TearDown() override {
    PlayerMessage::setSinkForTest({});
    MediaDownload::setNameAsker({});
    MediaDownload::setCopier({});
    DownloadCopier::resetForTest();
    FakeMediaPlayer::uninstall();
    FreshState::close();
    PathService::resetForTest();
  }

  // Writes a small file at a path relative to the temporary folder; an ASSERT failing in this void
  // helper ends only the helper, not the calling test.
  void touch(const QString& stored, const QByteArray& bytes = "data") {
    QFile f(dir.filePath(stored));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }

  // The close callback only counts calls, so tests can check that a viewer closes exactly once;
  // the viewer gets up to two seconds to initialize.
  std::unique_ptr<VideoPlayerScreen> openVideo() {
    auto v = std::make_unique<VideoPlayerScreen>(QStringLiteral("videos/1700000000000_clip.mp4"), [this] { ++closed; });
    v->resize(600, 800);
    v->show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return v->isInitialized(); }, 2000));
    return v;
  }

  // The most recently created fake player, which belongs to the viewer just built; at least one
  // viewer must exist first.
  FakeMediaPlayer* fake() { return FakeMediaPlayer::created().back(); }

  QTemporaryDir dir;
  QStringList messages;
  int closed = 0;
};

}  // namespace

// Times are in milliseconds and truncated to whole seconds: 65 000 gives 01:05, 999 gives 00:00,
// and 3 723 000 (one hour, two minutes, three seconds) gives 02:03 because hours are dropped.
TEST(VideoPlayerScreenText, TimeTextShowsMinutesAndSecondsOnly) {
  struct Case {
    qint64 position, duration;
    bool initialized;
    const char* text;
  };
  const Case cases[] = {
      {65'000, 125'000, true, "01:05 / 02:05"},
      {3 * 3'600'000 + 5'000, 3'723'000, true, "00:05 / 02:03"},  // hours are not shown
      {999, 0, true, "00:00 / 00:00"},
      {5'000, 10'000, false, "--:-- / --:--"},
  };
  // Before initialization both halves show dashes, whatever the numbers are.
  for (const Case& c : cases) EXPECT_EQ(VideoPlayerScreen::timeText(c.position, c.duration, c.initialized), QString::fromLatin1(c.text));
}

// Pointers pressed, moved and released on the picture; the animation's time is set by hand.
TEST_F(MediaViewersTest, SwipeSnapsBackOrDismissesOnce) {
  struct Step {
    int dy;  // relative to the press, 0 releases
  };
  struct Case {
    const char* name;
    QList<int> moves;
    double offsetBeforeRelease;
    bool dismissed;
  };
  // Offsets are pixels from the press, negative upward: a drag starts only on an upward first
  // move, then follows the pointer both ways, and on release more than 100 up dismisses while
  // anything else springs back.
  const Case cases[] = {
      {"50 up springs back", {-20, -50}, -50, false},
      {"150 up slides off", {-20, -150}, -150, true},
      {"downward start never swipes", {20, 50}, 0, false},
      {"up then down follows the pointer", {-20, 30}, 30, false},
      {"back above -100 springs back", {-150, -90}, -90, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    closed = 0;
    auto v = openVideo();
    const QPoint start(300, 400);
    QTest::mousePress(v.get(), Qt::LeftButton, {}, start);
    for (int dy : c.moves) QTest::mouseMove(v.get(), start + QPoint(0, dy));
    EXPECT_DOUBLE_EQ(v->dragOffset(), c.offsetBeforeRelease);
    QTest::mouseRelease(v.get(), Qt::LeftButton, {}, start + QPoint(0, c.moves.back()));
    QVariantAnimation* anim = v->motion()->animation();
    // With no offset there is nothing to animate; otherwise jumping the animation to its end runs
    // its finish at once instead of waiting in real time.
    if (c.offsetBeforeRelease != 0) {
      EXPECT_EQ(anim->state(), QAbstractAnimation::Running);
      anim->setCurrentTime(SwipeDismissMotion::kAnimationMs);
    }
    EXPECT_EQ(closed, c.dismissed ? 1 : 0);
    if (!c.dismissed) {
      EXPECT_DOUBLE_EQ(v->dragOffset(), 0);
      // Press and release land on the same viewer, yet the bars stay shown, because a drag must
      // not count as a tap.
      EXPECT_TRUE(v->controlsShown()) << "a swipe is no tap";
    }
  }
}

TEST_F(MediaViewersTest, WhileDismissingPointersAreIgnoredAndTheBackgroundFades) {
  auto v = openVideo();
  const QPoint start(300, 400);
  QTest::mousePress(v.get(), Qt::LeftButton, {}, start);
  QTest::mouseMove(v.get(), start + QPoint(0, -20));
  QTest::mouseMove(v.get(), start + QPoint(0, -150));
  // The background fades with distance, 1 minus the offset over 300, so 150 px up gives 0.5.
  EXPECT_DOUBLE_EQ(v->backgroundOpacity(), 0.5);
  QTest::mouseRelease(v.get(), Qt::LeftButton, {}, start + QPoint(0, -150));
  ASSERT_TRUE(v->motion()->tracker().dismissing());
  // Partway through the slide-off the offset is somewhere past -150; only that it stays put
  // matters below.
  v->motion()->animation()->setCurrentTime(100);
  const double mid = v->dragOffset();
  // A press and a 200 px move down that would pull the picture back if they were followed.
  QTest::mousePress(v.get(), Qt::LeftButton, {}, start);
  QTest::mouseMove(v.get(), start + QPoint(0, 200));
  EXPECT_DOUBLE_EQ(v->dragOffset(), mid);
  QTest::mouseRelease(v.get(), Qt::LeftButton, {}, start + QPoint(0, 200));
  v->motion()->animation()->setCurrentTime(SwipeDismissMotion::kAnimationMs);
  EXPECT_DOUBLE_EQ(v->backgroundOpacity(), 0.0);  // faded out at 300 px and beyond
  EXPECT_EQ(closed, 1);
}

// The fake player reports a 10 second clip, so the duration reads 00:10 and advancing to 10 000 ms
// reaches the end.
TEST_F(MediaViewersTest, TapTogglesBarsAndPlayResumesOrRestarts) {
  auto v = openVideo();
  FakeMediaPlayer* p = fake();
  EXPECT_TRUE(p->isPlaying());
  // A click is a press and release at one point, so it counts as a tap and toggles the bars.
  QTest::mouseClick(v.get(), Qt::LeftButton, {}, QPoint(300, 400));
  EXPECT_FALSE(v->controlsShown());
  QTest::mouseClick(v.get(), Qt::LeftButton, {}, QPoint(300, 400));
  EXPECT_TRUE(v->controlsShown());

  p->advanceTo(4'000);
  EXPECT_EQ(v->timeText(), QStringLiteral("00:04 / 00:10"));
  v->togglePlayPause();  // pause
  EXPECT_FALSE(p->isPlaying());
  v->togglePlayPause();  // resume where it was
  EXPECT_TRUE(p->isPlaying());
  // Resuming after a pause must not seek; playback goes on from 4 s.
  EXPECT_TRUE(p->seeks.isEmpty());
  p->advanceTo(10'000);  // the end
  EXPECT_FALSE(p->isPlaying());
  v->togglePlayPause();  // starts again
  EXPECT_TRUE(p->isPlaying());
  // At the end, play first seeks to 0 and then plays, so exactly one seek is recorded.
  EXPECT_EQ(p->seeks, QList<qint64>{0});

  // The slider seeks on the user's moves only.
  emit v->slider()->moved(2'500);
  // Emitting moved stands in for a user drag, which the viewer must pass on to the player as a
  // seek.
  EXPECT_EQ(p->seeks.back(), 2'500);
}

// Frames from the sink are painted by the viewer itself, at the video's proportions, under the bars.
TEST_F(MediaViewersTest, FramesFromTheSinkArePainted) {
  auto v = openVideo();
  QVideoSink* sink = fake()->sink();
  ASSERT_NE(sink, nullptr);
  // The frame must be mapped for writing before bits() can be filled, and unmapped before it is
  // handed to the sink.
  QVideoFrame frame(QVideoFrameFormat(QSize(640, 360), QVideoFrameFormat::Format_BGRA8888));
  ASSERT_TRUE(frame.map(QVideoFrame::WriteOnly));
  for (int y = 0; y < 360; ++y) {
    // Rows are addressed by bytesPerLine rather than width times four, since a row may be padded.
    auto* row = reinterpret_cast<quint32*>(frame.bits(0) + y * frame.bytesPerLine(0));
    for (int x = 0; x < 640; ++x) row[x] = 0xff00ff00;  // green
  }
  frame.unmap();
  sink->setVideoFrame(frame);
  const QImage shot = v->grab().toImage();
  // Only the centre pixel is checked, with margins for scaling and blending.
  const QColor middle = shot.pixelColor(shot.width() / 2, shot.height() / 2);
  EXPECT_GT(middle.green(), 200);
  EXPECT_LT(middle.red(), 60);
  // Letterboxed: 600 wide at 16:9 leaves black above and below.
  EXPECT_EQ(shot.pixelColor(shot.width() / 2, 200), QColor(Qt::black));
  // The screenshot is saved only when the variable is set.
  const QString shots = qEnvironmentVariable("TAVIO_SHOTS_DIR");
  if (!shots.isEmpty()) shot.save(shots + QStringLiteral("/viewers-video-frame.png"));
}

// Saving to Downloads through the name dialog and the one copier.
TEST_F(MediaViewersTest, DownloadsAskTheNameAndNeverReplace) {
  // Fixing the clock makes the suggested names below predictable.
  Clock::ScopedFake clock(DateTime::local(2025, 3, 10, 14, 5, 9));
  QString downloads = dir.filePath(QStringLiteral("home/Downloads"));  // not there yet
  // The provider captures downloads by reference, so clearing it later makes the folder
  // unavailable without installing anything new.
  DownloadCopier::setDownloadsFolderProvider([&] { return downloads; });
  // Turns the copy result into what the viewer expects: an empty string on success, otherwise the
  // error text that reaches the message.
  MediaDownload::setCopier([](const QString& source, const QString& name, const QString& extension) {
    return DownloadCopier::copyToDownloads(source, name, extension).then([](const DownloadCopier::Result& r) {
      return r.ok ? QString() : r.error;
    });
  });
  QString suggested, extension;
  // The answer the name dialog gives; an empty optional stands for Cancel.
  std::optional<QString> answer = QStringLiteral("clip");
  MediaDownload::setNameAsker([&](QWidget*, const QString& s, const QString& e) {
    suggested = s;
    extension = e;
    return QtFuture::makeReadyFuture(answer);
  });
  auto v = openVideo();
  // Saves finish asynchronously and report through the message sink, so each step waits for the
  // message count to reach its expected value.
  auto waitMessage = [&](int count) { return QTest::qWaitFor([&] { return messages.size() == count; }, 5000); };

  v->downloadVideo();
  ASSERT_TRUE(waitMessage(1));
  // The prefix VID_ followed by the fake clock's date and time as digits; the extension is passed
  // separately.
  EXPECT_EQ(suggested, QStringLiteral("VID_20250310_140509"));
  EXPECT_EQ(extension, QStringLiteral(".mp4"));
  EXPECT_EQ(messages.back(), QStringLiteral("Saved"));
  EXPECT_TRUE(QFileInfo(downloads + QStringLiteral("/clip.mp4")).isFile());

  // The copier never overwrites, so the second copy gets " (1)" before the extension.
  v->downloadVideo();  // the same name again: a free numbered name, the first copy untouched
  ASSERT_TRUE(waitMessage(2));
  EXPECT_TRUE(QFileInfo(downloads + QStringLiteral("/clip (1).mp4")).isFile());

  // A name with path parts must still land in Downloads: it ends with three files and nothing
  // appears two levels up.
  answer = QStringLiteral("../../escape");  // the one file-name check keeps it inside Downloads
  v->downloadVideo();
  ASSERT_TRUE(waitMessage(3));
  EXPECT_EQ(QDir(downloads).entryList(QDir::Files | QDir::Hidden).size(), 3) << messages.join(" | ").toStdString()
                                                              << QDir(downloads).entryList().join(",").toStdString();
  EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("escape.mp4"))));

  // With no name nothing is copied and no message is sent; the short wait lets a late message show
  // up if there were one.
  answer.reset();  // cancelled: nothing happens
  v->downloadVideo();
  QTest::qWait(50);
  EXPECT_EQ(messages.size(), 3);

  answer = QStringLiteral("clip");
  // An empty path stands for a platform with no Downloads folder; the audio viewer goes through
  // the same dialog and copier with the AUD_ prefix.
  downloads.clear();  // the platform has none
  AudioPlayerScreen audio(QStringLiteral("audios/1700000000000_song.mp3"), [] {});
  audio.downloadAudio();
  ASSERT_TRUE(waitMessage(4));
  EXPECT_EQ(suggested, QStringLiteral("AUD_20250310_140509"));
  EXPECT_EQ(messages.back(), QStringLiteral("Save failed: Downloads directory unavailable"));
}

TEST_F(MediaViewersTest, AudioShowsTheNameAndReturnsToTheStartAtTheEnd) {
  AudioPlayerScreen audio(QStringLiteral("audios/1700000000000_song.mp3"), [this] { ++closed; });
  audio.resize(400, 700);
  audio.show();
  // The display name drops the digits and underscore in front of the stored name.
  EXPECT_EQ(audio.displayName(), QStringLiteral("song.mp3"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return audio.isPlaying(); }, 2000));
  FakeMediaPlayer* p = fake();
  p->advanceTo(3'000);
  EXPECT_EQ(audio.positionText(), QStringLiteral("00:03"));
  EXPECT_EQ(audio.durationText(), QStringLiteral("00:10"));
  audio.togglePlayPause();
  EXPECT_FALSE(audio.isPlaying());
  audio.togglePlayPause();  // resumes
  EXPECT_TRUE(p->seeks.isEmpty());
  p->advanceTo(10'000);
  EXPECT_FALSE(audio.isPlaying());
  // At the end the shown position is already back at the start, yet the seek to 0 comes only with
  // the next play.
  EXPECT_EQ(audio.positionText(), QStringLiteral("00:00"));
  audio.togglePlayPause();  // plays the clip again from the start
  EXPECT_TRUE(audio.isPlaying());
  EXPECT_EQ(p->seeks, QList<qint64>{0});
  audio.closeViewer();
  EXPECT_EQ(closed, 1);
}

// The real players (Qt Multimedia over GStreamer) on clips made at test time.
TEST(MediaViewersSmoke, RealPlayersPlayTestClips) {
  // No sound device here: the players' audio goes to GStreamer's fake sink.
  qputenv("GST_PLUGIN_FEATURE_RANK", "fakeaudiosink:MAX");
  const QString gst = QStandardPaths::findExecutable(QStringLiteral("gst-launch-1.0"));
  ASSERT_FALSE(gst.isEmpty()) << "gst-launch-1.0 is part of the set-up";
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  PathService::initWithBasePath(dir.path());
  QDir(dir.path()).mkpath(QStringLiteral("videos"));
  QDir(dir.path()).mkpath(QStringLiteral("audios"));
  // Runs one pipeline quietly; it succeeds only if it ends within 60 seconds with exit code 0, and
  // a timeout counts as failure.
  auto make = [&](const QStringList& pipeline) {
    QProcess p;
    p.start(gst, QStringList{QStringLiteral("-q")} + pipeline);
    return p.waitForFinished(60000) && p.exitCode() == 0;
  };
  // 40 frames at 20 per second make a 2 s clip; without num-buffers the test source would not
  // stop.
  ASSERT_TRUE(make({"videotestsrc", "num-buffers=40", "pattern=smpte", "!", "video/x-raw,width=320,height=240,framerate=20/1",
                    "!", "videoconvert", "!", "vp8enc", "!", "webmmux", "!", "filesink",
                    "location=" + dir.filePath(QStringLiteral("videos/1_clip.webm"))}));
  ASSERT_TRUE(make({"audiotestsrc", "num-buffers=40", "!", "audioconvert", "!", "wavenc", "!", "filesink",
                    "location=" + dir.filePath(QStringLiteral("audios/1_tone.wav"))}));

  VideoPlayerScreen video(QStringLiteral("videos/1_clip.webm"), [] {});
  video.resize(480, 360);
  video.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return video.isInitialized(); }, 20000));
  EXPECT_NEAR(static_cast<double>(video.controller()->duration()), 2000.0, 100.0);  // 40 frames at 20 per second
  EXPECT_EQ(video.timeText().right(5), QStringLiteral("00:02"));
  // It plays, and its frames reach the screen: the left of the picture is not black.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        const QImage shot = video.grab().toImage();
        const QColor c = shot.pixelColor(shot.width() / 4, shot.height() / 2);
        return c.red() + c.green() + c.blue() > 60;
      },
      20000));
  const QString shots = qEnvironmentVariable("TAVIO_SHOTS_DIR");
  if (!shots.isEmpty()) video.grab().save(shots + QStringLiteral("/viewers-video-real-frame.png"));

  AudioPlayerScreen audio(QStringLiteral("audios/1_tone.wav"), [] {});
  audio.show();
  // 40 buffers of 1024 samples at 44 100 per second is about 928 ms.
  ASSERT_TRUE(QTest::qWaitFor([&] { return audio.duration() > 0; }, 20000));
  EXPECT_NEAR(static_cast<double>(audio.duration()), 928.0, 100.0);  // 40 buffers of 1024 samples at 44.1 kHz
  // Reset by hand because this test has no fixture to do it.
  PathService::resetForTest();
}
