// test-main: widgets
// Renders the video, audio and PDF viewers in the side panel and as pages, and the PDF password
// prompt; the pictures go where TAVIO_SHOTS_DIR points (for people to look at).
#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "core/store/path_service.h"
#include "support/fresh_state.h"
#include "ui/home/side_panel_widget.h"
#include "ui/kit/app_shell.h"
#include "ui/kit/navigator.h"
#include "ui/viewers/audio_player_screen.h"
#include "ui/viewers/media_player.h"
#include "ui/viewers/pdf_viewer_screen.h"
#include "ui/viewers/video_player_screen.h"

namespace {

// Does nothing unless TAVIO_SHOTS_DIR is set, so the test also runs where no screenshots are
// wanted.
void keep(QWidget* w, const QString& name) {
  const QString folder = qEnvironmentVariable("TAVIO_SHOTS_DIR");
  if (!folder.isEmpty()) w->grab().save(folder + "/viewers-" + name + ".png");
}

// Succeeds only if the program finishes within 60 seconds with exit code zero; a program that
// cannot start also counts as failure.
bool run(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  return p.waitForFinished(60000) && p.exitCode() == 0;
}

}  // namespace

TEST(ViewersLook, SidePanelAndPages) {
  // Ranks GStreamer's fakeaudiosink highest so that audio and video playback need no real sound
  // device.
  qputenv("GST_PLUGIN_FEATURE_RANK", "fakeaudiosink:MAX");
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  ASSERT_TRUE(FreshState::open(dir.path()));
  FreshState::englishShell(true);
  // These folders hold the media written below, whose paths the panels and screens take relative
  // to the state directory. Each file name begins with a digit prefix followed by "_".
  for (const char* f : {"videos", "audios", "files"}) QDir(dir.path()).mkpath(QString::fromLatin1(f));
  const QString gst = QStandardPaths::findExecutable(QStringLiteral("gst-launch-1.0"));
  // A test pattern of 100 frames at 25 frames per second gives four seconds of VP8 video in a WebM
  // file.
  ASSERT_TRUE(run(gst, {"-q", "videotestsrc", "num-buffers=100", "!", "video/x-raw,width=640,height=360,framerate=25/1", "!",
                        "videoconvert", "!", "vp8enc", "!", "webmmux", "!", "filesink",
                        "location=" + dir.filePath(QStringLiteral("videos/1700000000000_holiday.webm"))}));
  ASSERT_TRUE(run(gst, {"-q", "audiotestsrc", "num-buffers=400", "!", "audioconvert", "!", "wavenc", "!", "filesink",
                        "location=" + dir.filePath(QStringLiteral("audios/1700000000000_voice note.wav"))}));
  const QString pdf = dir.filePath(QStringLiteral("files/1700000000000_report.pdf"));
  {
    QPdfWriter writer(pdf);
    QPainter p(&writer);
    p.setFont(QFont(QStringLiteral("DejaVu Sans"), 28));
    p.drawText(QRect(0, 0, writer.width(), writer.height() / 5), Qt::AlignCenter, QStringLiteral("Quarterly report"));
    p.setFont(QFont(QStringLiteral("DejaVu Sans"), 12));
    // The body text is inset by 600 writer units on each side and word-wrapped below the title
    // band, which takes the top fifth of the page.
    p.drawText(QRect(600, writer.height() / 5, writer.width() - 1200, writer.height()), Qt::TextWordWrap,
               QStringLiteral("Sales went up in every region. The details follow on the next pages."));
  }
  const QString secret = dir.filePath(QStringLiteral("files/1700000000001_secret.pdf"));
  // qpdf writes an encrypted copy using 256-bit keys, with user password "pw" and owner password
  // "owner"; opening it must bring up the password prompt.
  ASSERT_TRUE(run(QStandardPaths::findExecutable(QStringLiteral("qpdf")), {"--encrypt", "pw", "owner", "256", "--", pdf, secret}));

  // The screenshot is taken only once playback has started and moved past 400, so the picture
  // shows a real frame; the wait gives up after 20 seconds.
  auto waitVideo = [](VideoPlayerScreen* v) {
    return QTest::qWaitFor([&] { return v->isInitialized() && v->controller()->position() > 400; }, 20000);
  };
  // In the side panel.
  {
    // Each panel lives in its own block and is destroyed before the next one opens. The two
    // callbacks do nothing here.
    SidePanelWidget panel(SidePanelContent::video(QStringLiteral("videos/1700000000000_holiday.webm")), [] {}, [] {});
    panel.resize(460, 720);
    panel.show();
    auto* v = panel.findChild<VideoPlayerScreen*>();
    ASSERT_NE(v, nullptr);
    ASSERT_TRUE(waitVideo(v));
    keep(&panel, QStringLiteral("video-panel"));
  }
  {
    SidePanelWidget panel(SidePanelContent::audio(QStringLiteral("audios/1700000000000_voice note.wav")), [] {}, [] {});
    panel.resize(460, 720);
    panel.show();
    auto* a = panel.findChild<AudioPlayerScreen*>();
    // This waits until the audio duration is known and playback has moved past 300, so the
    // progress shown is not empty.
    ASSERT_TRUE(QTest::qWaitFor([&] { return a->duration() > 0 && a->position() > 300; }, 20000));
    keep(&panel, QStringLiteral("audio-panel"));
  }
  {
    SidePanelWidget panel(SidePanelContent::pdf(pdf), [] {}, [] {});
    panel.resize(460, 720);
    panel.show();
    // Nothing here signals that the PDF is drawn, so a fixed pause stands in.
    QTest::qWait(500);
    keep(&panel, QStringLiteral("pdf-panel"));
  }
  // As pages of their own.
  Navigator nav;
  // A plain root page lets each viewer be pushed over it and popped again.
  nav.setRoot(new QWidget());
  nav.resize(960, 720);
  nav.show();
  auto* video = new VideoPlayerScreen(QStringLiteral("videos/1700000000000_holiday.webm"));
  nav.push(video);
  ASSERT_TRUE(waitVideo(video));
  keep(&nav, QStringLiteral("video-page"));
  // Each page is popped before the next is pushed, so every screenshot shows one viewer.
  nav.pop();
  nav.push(new AudioPlayerScreen(QStringLiteral("audios/1700000000000_voice note.wav")));
  QTest::qWait(600);
  keep(&nav, QStringLiteral("audio-page"));
  nav.pop();
  nav.push(new PdfViewerScreen(pdf));
  QTest::qWait(500);
  keep(&nav, QStringLiteral("pdf-page"));
  nav.pop();
  auto* locked = new PdfViewerScreen(secret);
  nav.push(locked);
  // The password prompt appears asynchronously once the encrypted file is opened.
  ASSERT_TRUE(QTest::qWaitFor([&] { return locked->passwordDialog() && locked->passwordDialog()->isVisible(); }, 5000));
  // Pending paint events are handled so that the dialog is fully drawn before grab().
  QApplication::processEvents();
  keep(locked->passwordDialog(), QStringLiteral("pdf-password"));
  // Rejecting the prompt and pausing briefly lets the dialog close before the shared state is
  // closed.
  locked->passwordDialog()->reject();
  QTest::qWait(50);
  FreshState::close();
}
