// test-main: widgets
#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include "core/store/boxwell_service.h"
#include "core/store/path_service.h"
#include "support/fake_media_player.h"
#include "support/future_wait.h"
#include "ui/kit/app_shell.h"
#include "ui/cards/media/audio_player_widget.h"
#include "ui/viewers/media_download.h"
#include "ui/viewers/player_message.h"
#include "ui/cards/media/seek_slider.h"

namespace {

// Stands in for the Downloads copy: copies into `folder`, or fails with the copier's text when
// there is no folder.
MediaDownload::Copier copierInto(const QString& folder) {
  // Returns ready futures, so a download finishes without real waiting. An empty string means
  // success, and any other text is the error the widget reports.
  return [folder](const QString& source, const QString& name, const QString& extension) {
    if (folder.isEmpty()) return QtFuture::makeReadyFuture(QStringLiteral("Downloads directory unavailable"));
    const bool ok = QFile::copy(source, folder + "/" + name + extension);
    return QtFuture::makeReadyFuture(ok ? QString() : QStringLiteral("copy failed"));
  };
}

// Minutes and seconds are each truncated and padded to two digits, and hours are dropped:
// 3,723,000 ms is 62 min 3 s, shown as 02:03, so minutes wrap at 60. Negative input keeps the sign
// in each part, so -65,000 ms is -1 min -5 s, shown as -1:-5.
TEST(FormatDurationTest, MinutesAndSecondsWithoutHours) {
  struct Case {
    qint64 ms;
    const char* text;
  };
  const Case cases[] = {
      {0, "00:00"},
      {999, "00:00"},
      {1000, "00:01"},
      {59'999, "00:59"},
      {60'000, "01:00"},
      {110'000, "01:50"},         // 3 min clip at 1 min 10 s
      {3'723'000, "02:03"},       // 1 h 2 min 3 s: hours dropped
      {3'900'000, "05:00"},       // 1 h 5 min
      {-5'000, "00:-5"},          // negative parts keep their sign, padded only when short
      {-65'000, "-1:-5"},
      {-600'000, "-10:00"},
  };
  for (const Case& c : cases) EXPECT_EQ(AudioPlayerWidget::formatDuration(c.ms), QString::fromUtf8(c.text)) << c.ms;
}

// Each test gets its own base folder with the store opened in it, the fake media player installed,
// an English locale, and a small non-audio file at the stored path. Player messages are collected
// in messages instead of being shown.
class AudioPlayerWidgetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    AppShell::localeNotifier().set(QStringLiteral("en"));
    PathService::initWithBasePath(dir.path());
    BoxwellService::resetForTest();
    QFuture<void> init = BoxwellService::initInFolder(dir.path());
    // Store initialization returns a future; the fixture waits up to 5 s for it before going on.
    ASSERT_TRUE(QTest::qWaitFor([&] { return init.isFinished(); }, 5000));
    FakeMediaPlayer::install();
    QDir(dir.path()).mkpath("audios");
    QFile f(dir.path() + "/audios/1700000000000_song.m4a");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not really audio");
    PlayerMessage::setSinkForTest([this](const QString& text, int) { messages.append(text); });
  }
  // Clears the download hooks too, since some tests set them, then undoes the rest of SetUp.
  void TearDown() override {
    PlayerMessage::setSinkForTest({});
    MediaDownload::setNameAsker({});
    MediaDownload::setCopier({});
    FakeMediaPlayer::uninstall();
    BoxwellService::resetForTest();
    PathService::resetForTest();
  }
  // Three passes of the event loop let queued work from a tap run before the checks.
  static void settle() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  }
  // The first fake made since install, or null if none; value(0) gives an empty pointer when the
  // list is empty.
  FakeMediaPlayer* fake() { return FakeMediaPlayer::created().value(0).data(); }

  QTemporaryDir dir;
  QStringList messages;
  const QString stored = QStringLiteral("audios/1700000000000_song.m4a");
};

// The fake reports a 3-minute duration. The row makes its one player when built but opens the file
// only on the first play. Pause and resume reuse that player with no seek, the end resets position
// and slider to 0, and seekTo passes straight to the player.
TEST_F(AudioPlayerWidgetTest, OnePlayerFromTheStartFollowingItsEvents) {
  FakeMediaPlayer::script().duration = 180'000;
  AudioPlayerWidget row(stored, false, false);
  ASSERT_EQ(FakeMediaPlayer::created().size(), 1);  // made with the row, before any play
  EXPECT_TRUE(fake()->opens.isEmpty());
  EXPECT_EQ(row.remainingText(), QStringLiteral("00:00"));

  row.togglePlayPause();
  settle();
  EXPECT_EQ(fake()->opens, QStringList{dir.path() + "/" + stored});
  EXPECT_TRUE(row.isPlaying());
  fake()->advanceTo(70'000);
  // Remaining time is duration minus position: 180,000 - 70,000 = 110,000 ms, shown as 01:50.
  EXPECT_EQ(row.remainingText(), QStringLiteral("01:50"));
  auto* slider = row.findChild<SeekSlider*>();
  ASSERT_NE(slider, nullptr);
  EXPECT_EQ(slider->maximum(), 180'000);
  EXPECT_EQ(slider->value(), 70'000);

  row.togglePlayPause();  // pause
  EXPECT_FALSE(row.isPlaying());
  row.togglePlayPause();  // resume: same file, no second load
  settle();
  EXPECT_TRUE(row.isPlaying());
  EXPECT_TRUE(fake()->seeks.isEmpty());

  fake()->advanceTo(180'000);  // completion: play icon, slider at the start
  EXPECT_FALSE(row.isPlaying());
  EXPECT_EQ(row.positionMs(), 0);
  EXPECT_EQ(slider->value(), 0);

  row.seekTo(1234);
  EXPECT_EQ(fake()->seeks.last(), 1234);
}

// With no duration known, the slider range is kept at 1 rather than 0. valueAt at x=1000, past the
// 224-wide slider, gives that maximum of 1.
TEST_F(AudioPlayerWidgetTest, SliderMaximumIsAtLeastOne) {
  AudioPlayerWidget row(stored, false, false);
  auto* slider = row.findChild<SeekSlider*>();
  EXPECT_EQ(slider->maximum(), 1);
  slider->resize(224, 40);
  EXPECT_EQ(slider->valueAt(0), 0);
  EXPECT_EQ(slider->valueAt(1000), 1);
}

// A player that fails to open leaves the row not playing and the time at 00:00.
TEST_F(AudioPlayerWidgetTest, FailedPlayChangesNothing) {
  FakeMediaPlayer::script().failWith = QStringLiteral("Resource not found");
  AudioPlayerWidget row(stored, false, false);
  row.togglePlayPause();
  settle();
  EXPECT_FALSE(row.isPlaying());
  EXPECT_EQ(row.remainingText(), QStringLiteral("00:00"));
}

// The open-in-full button is hidden until an open-media callback is set. Clicking it hands that
// callback audio content with the stored, relative path.
TEST_F(AudioPlayerWidgetTest, OpenInFullOnlyWithTheSidePanel) {
  AudioPlayerWidget narrow(stored, false, false);
  EXPECT_TRUE(narrow.findChild<QToolButton*>("openInFull")->isHidden());
  EXPECT_NE(narrow.findChild<QToolButton*>("more"), nullptr);

  AudioPlayerWidget wide(stored, false, false);
  SidePanelContentPtr opened;
  wide.setOnOpenMedia([&](SidePanelContentPtr c) { opened = std::move(c); });
  auto* open = wide.findChild<QToolButton*>("openInFull");
  EXPECT_FALSE(open->isHidden());
  open->click();
  ASSERT_NE(opened, nullptr);
  EXPECT_EQ(opened->type, SidePanelType::audio);
  EXPECT_EQ(opened->audioPath, stored);
}

// A row built secured starts veiled. A click in its middle calls onSecuredTap, and setVeil(true,
// true) lifts the veil.
TEST_F(AudioPlayerWidgetTest, VeiledRowTapAsksToReveal) {
  AudioPlayerWidget row(stored, true, false);
  row.resize(300, 56);
  row.show();
  int reveals = 0;
  row.onSecuredTap = [&] { ++reveals; };
  EXPECT_TRUE(row.isVeiled());
  QTest::mouseClick(&row, Qt::LeftButton, {}, QPoint(150, 28));
  EXPECT_EQ(reveals, 1);
  row.setVeil(true, true);
  EXPECT_FALSE(row.isVeiled());
}

// The download item: name asked first, then the copy and its message.
TEST_F(AudioPlayerWidgetTest, DownloadAsksTheNameThenCopies) {
  QTemporaryDir downloads;
  MediaDownload::setCopier(copierInto(downloads.path()));
  QString suggested, extension;
  // The asker's answer is trimmed before use, so "  my song  " is saved as my song.m4a. The
  // suggested name starts with AUD_, and the extension comes from the stored file.
  MediaDownload::setNameAsker([&](QWidget*, const QString& s, const QString& e) {
    suggested = s;
    extension = e;
    return QtFuture::makeReadyFuture(std::optional<QString>(QStringLiteral("  my song  ")));
  });
  AudioPlayerWidget row(stored, false, false);
  auto* action = row.findChild<QToolButton*>("more")->menu()->findChild<QAction*>("download");
  ASSERT_NE(action, nullptr);
  EXPECT_EQ(action->text(), QStringLiteral("Download"));
  action->trigger();
  ASSERT_TRUE(QTest::qWaitFor([&] { return (messages.size()) == (1); }, 5000));
  EXPECT_EQ(messages[0], QStringLiteral("Saved"));
  EXPECT_TRUE(suggested.startsWith(QStringLiteral("AUD_")));
  EXPECT_EQ(extension, QStringLiteral(".m4a"));
  EXPECT_TRUE(QFile::exists(downloads.path() + "/my song.m4a"));
}

// A cancelled name prompt (an empty optional) copies nothing and shows no message, checked after
// 50 ms of events. A copy failure shows the copier's text after "Save failed: ".
TEST_F(AudioPlayerWidgetTest, DownloadCancelledOrFailing) {
  MediaDownload::setCopier(copierInto(QDir::tempPath()));
  MediaDownload::setNameAsker(
      [](QWidget*, const QString&, const QString&) { return QtFuture::makeReadyFuture(std::optional<QString>()); });
  AudioPlayerWidget row(stored, false, false);
  row.downloadAudio();
  spinEventLoop(50);
  EXPECT_TRUE(messages.isEmpty());

  MediaDownload::setCopier(copierInto(QString()));
  MediaDownload::setNameAsker([](QWidget*, const QString& s, const QString&) {
    return QtFuture::makeReadyFuture(std::optional<QString>(s));
  });
  row.downloadAudio();
  ASSERT_TRUE(QTest::qWaitFor([&] { return (messages.size()) == (1); }, 5000));
  EXPECT_EQ(messages[0], QStringLiteral("Save failed: Downloads directory unavailable"));
}

}  // namespace
