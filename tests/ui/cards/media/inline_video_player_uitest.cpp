// test-main: widgets
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "core/store/path_service.h"
#include "support/fake_media_player.h"
#include "support/manual_scheduler.h"
#include "ui/cards/media/inline_video_player.h"
#include "ui/kit/navigator.h"
#include "ui/viewers/video_player_screen.h"

namespace {

// Captures the debug lines written while it lives.
class LogCapture {
 public:
  // Clears the shared list, then installs a handler that appends every message of any type. The
  // handler cannot capture, since it must convert to a plain function pointer, so it reaches the
  // list through the static in lines().
  LogCapture() {
    lines().clear();
    previous_ = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) {
      lines().append(m);
    });
  }
  // Puts back whichever handler was in place before.
  ~LogCapture() { qInstallMessageHandler(previous_); }
  static QStringList& lines() {
    static QStringList l;
    return l;
  }

 private:
  QtMessageHandler previous_;
};

// Each test gets its own base folder with a non-video file at videos/1_clip.mp4 and the fake media
// player installed. timers is a manual scheduler handed to every player, so long-press timing
// moves only when a test advances it.
class InlineVideoPlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    PathService::initWithBasePath(dir.path());
    FakeMediaPlayer::install();
    QDir(dir.path()).mkpath("videos");
    QFile f(dir.path() + "/videos/1_clip.mp4");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not really a video");
  }
  void TearDown() override {
    FakeMediaPlayer::uninstall();
    PathService::resetForTest();
  }

  // single picks the one-video layout (400x200) over a row tile (150x120); the two flags after it
  // are passed to the player as given.
  std::unique_ptr<InlineVideoPlayer> make(bool single = true, bool secured = false, bool revealed = false) {
    auto p = std::make_unique<InlineVideoPlayer>(QStringLiteral("videos/1_clip.mp4"), single, secured, revealed,
                                                 nullptr, &timers);
    p->resize(single ? 400 : 150, single ? 200 : 120);
    return p;
  }
  // A tap plus three event-loop passes, so queued opens and state changes have run before the
  // checks.
  void tap(InlineVideoPlayer& p, QPoint at = {20, 20}) {
    p.tapAt(at);
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  }
  // The i-th fake made since install, or null when fewer exist, so a check can fail instead of
  // indexing past the end.
  FakeMediaPlayer* fake(int i = 0) {
    return i < FakeMediaPlayer::created().size() ? FakeMediaPlayer::created()[i].data() : nullptr;
  }

  QTemporaryDir dir;
  ManualScheduler timers;
};

// Building the player and waiting 50 ms makes no media player; only a tap does.
TEST_F(InlineVideoPlayerTest, NoDecoderBeforeTheFirstTap) {
  auto p = make();
  QTest::qWait(50);
  EXPECT_EQ(p->form(), InlineVideoPlayer::Form::thumbnail);
  EXPECT_TRUE(FakeMediaPlayer::created().isEmpty());
  // The file is no video, so no thumbnail could be made: the placeholder stays, 200 high.
  EXPECT_EQ(p->heightForWidth(400), InlineVideoPlayer::kPlaceholderHeight);
}

// The whole life of an inline video on the fake player: each step, then what the view shows.
TEST_F(InlineVideoPlayerTest, PlayPauseEndAndRestart) {
  // The first tap makes one player, opens the resolved absolute path and plays. Later taps pause
  // and resume it with no seek, and a tap after the end seeks to 0 on the same player.
  auto p = make();
  tap(*p);
  ASSERT_NE(fake(), nullptr);
  EXPECT_EQ(fake()->opens, QStringList{dir.path() + "/videos/1_clip.mp4"});  // resolved by the player
  EXPECT_TRUE(p->isInitialized());
  EXPECT_EQ(p->form(), InlineVideoPlayer::Form::player);
  EXPECT_TRUE(p->isPlaying());
  EXPECT_TRUE(fake()->isPlaying());
  EXPECT_EQ(p->heightForWidth(640), 360);  // the video's own proportions

  tap(*p);  // pause: veil and badge
  EXPECT_FALSE(p->isPlaying());
  EXPECT_FALSE(fake()->isPlaying());

  tap(*p);  // resume where it was
  EXPECT_TRUE(p->isPlaying());
  EXPECT_TRUE(fake()->seeks.isEmpty());

  fake()->advanceTo(10'000);  // the end
  EXPECT_FALSE(p->isPlaying());
  EXPECT_EQ(p->form(), InlineVideoPlayer::Form::player);

  tap(*p);  // after the end: from the start
  EXPECT_EQ(fake()->seeks, QList<qint64>{0});
  EXPECT_TRUE(p->isPlaying());
  EXPECT_EQ(FakeMediaPlayer::created().size(), 1);  // still the one controller
}

// A failed open keeps the thumbnail, drops and releases the player, and logs the failure text. The
// next tap, once the fake no longer fails, makes a second player and plays.
TEST_F(InlineVideoPlayerTest, FailedLoadKeepsTheThumbnailAndRetriesWithANewController) {
  LogCapture log;
  FakeMediaPlayer::script().failWith = QStringLiteral("Could not open resource");
  auto p = make();
  tap(*p);
  EXPECT_EQ(p->form(), InlineVideoPlayer::Form::thumbnail);
  EXPECT_FALSE(p->isPlaying());
  EXPECT_EQ(p->controller(), nullptr);
  EXPECT_EQ(FakeMediaPlayer::alive(), 0);  // the failed one is released
  EXPECT_TRUE(LogCapture::lines().contains("Video init failed (file missing?): Could not open resource"))
      << LogCapture::lines().join('\n').toStdString();

  FakeMediaPlayer::script().failWith.clear();
  tap(*p);
  EXPECT_EQ(FakeMediaPlayer::created().size(), 2);
  EXPECT_EQ(p->form(), InlineVideoPlayer::Form::player);
  EXPECT_TRUE(p->isPlaying());
}

// holdOpen keeps the first open pending, so a second tap makes no new player. The view becomes the
// player only after finishOpen.
TEST_F(InlineVideoPlayerTest, TapsWhileLoadingMakeNoSecondController) {
  FakeMediaPlayer::script().holdOpen = true;
  auto p = make();
  tap(*p);
  tap(*p);
  ASSERT_EQ(FakeMediaPlayer::created().size(), 1);
  EXPECT_EQ(p->form(), InlineVideoPlayer::Form::thumbnail);
  fake()->finishOpen();
  QCoreApplication::processEvents();
  EXPECT_EQ(p->form(), InlineVideoPlayer::Form::player);
  EXPECT_TRUE(p->isPlaying());
}

// Destroying the view while an open is pending also destroys its player; the QPointer turns null
// when that happens.
TEST_F(InlineVideoPlayerTest, ViewGoneWhileLoadingTouchesNothing) {
  FakeMediaPlayer::script().holdOpen = true;
  auto p = make();
  tap(*p);
  QPointer<FakeMediaPlayer> controller = fake();
  p.reset();
  QCoreApplication::processEvents();
  EXPECT_TRUE(controller.isNull());
  EXPECT_EQ(FakeMediaPlayer::alive(), 0);
}

// In both layouts the fullscreen button pauses the inline video. With onOpenMedia set, video
// content with the stored path goes to the side panel and no page is pushed. Without it, one
// VideoPlayerScreen page opens on the stored path with no close callback.
TEST_F(InlineVideoPlayerTest, FullScreenPausesAndOpensTheViewer) {
  for (bool wide : {true, false}) {
    SCOPED_TRACE(wide ? "side panel" : "page");
    FakeMediaPlayer::install();
    Navigator nav;
    auto* root = new QWidget;
    nav.setRoot(root);
    auto* p = new InlineVideoPlayer(QStringLiteral("videos/1_clip.mp4"), true, false, false, root, &timers);
    p->resize(400, 225);
    SidePanelContentPtr opened;
    if (wide) p->onOpenMedia = [&](SidePanelContentPtr c) { opened = std::move(c); };
    tap(*p);
    ASSERT_TRUE(p->isPlaying());
    tap(*p, p->fullscreenButtonRect().center());
    EXPECT_FALSE(p->isPlaying());
    EXPECT_FALSE(fake()->isPlaying());
    if (wide) {
      ASSERT_NE(opened, nullptr);
      EXPECT_EQ(opened->type, SidePanelType::video);
      EXPECT_EQ(opened->videoPath, QStringLiteral("videos/1_clip.mp4"));  // the stored path
      EXPECT_EQ(nav.depth(), 0);
    } else {
      ASSERT_EQ(nav.depth(), 1);
      auto* viewer = qobject_cast<VideoPlayerScreen*>(nav.topPage());
      ASSERT_NE(viewer, nullptr);
      EXPECT_EQ(viewer->filePath(), QStringLiteral("videos/1_clip.mp4"));
      EXPECT_FALSE(viewer->hasOnClose());
    }
  }
}

// Secured and not revealed, the player starts veiled, and a tap only calls onSecuredTap and makes
// no player. Once revealed it shows the thumbnail and a tap plays; veiling it again stops
// playback.
TEST_F(InlineVideoPlayerTest, VeiledTapAsksToRevealAndLoadsNothing) {
  auto p = make(false, true, false);
  int reveals = 0;
  p->onSecuredTap = [&] { ++reveals; };
  EXPECT_EQ(p->form(), InlineVideoPlayer::Form::veiled);
  tap(*p);
  EXPECT_EQ(reveals, 1);
  EXPECT_TRUE(FakeMediaPlayer::created().isEmpty());

  p->setVeil(true, true);  // revealed: the plain thumbnail form
  EXPECT_EQ(p->form(), InlineVideoPlayer::Form::thumbnail);
  tap(*p);
  EXPECT_EQ(reveals, 1);
  EXPECT_TRUE(p->isPlaying());

  p->setVeil(true, false);  // veiled again while playing: it stops and shows no frame
  EXPECT_EQ(p->form(), InlineVideoPlayer::Form::veiled);
  EXPECT_FALSE(fake()->isPlaying());
}

// The press becomes a long press at 500 ms of scheduler time (499 is not enough) and is reported
// in global coordinates. Releasing afterwards is not taken as a tap, so no player is made.
TEST_F(InlineVideoPlayerTest, LongPressReportsThePressPosition) {
  auto p = make(false);
  p->show();
  QPoint at;
  int taps = 0;
  p->onLongPressStart = [&](QPoint global) { at = global; };
  p->onSecuredTap = [&] { ++taps; };
  QTest::mousePress(p.get(), Qt::LeftButton, {}, QPoint(30, 40));
  timers.advance(499);
  EXPECT_TRUE(at.isNull());
  timers.advance(1);
  EXPECT_EQ(at, p->mapToGlobal(QPoint(30, 40)));
  QTest::mouseRelease(p.get(), Qt::LeftButton, {}, QPoint(30, 40));
  EXPECT_TRUE(FakeMediaPlayer::created().isEmpty());  // a long press is not a tap
}

// A single video sizes its height from its width; a row tile has a fixed 150x120 size.
TEST_F(InlineVideoPlayerTest, SizesBySingleOrRow) {
  auto single = make(true);
  auto row = make(false);
  EXPECT_TRUE(single->hasHeightForWidth());
  EXPECT_FALSE(row->hasHeightForWidth());
  EXPECT_EQ(row->size(), QSize(150, 120));
  EXPECT_EQ(row->minimumSize(), row->maximumSize());
}

}  // namespace
