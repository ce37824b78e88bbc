// test-main: widgets
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QVariantAnimation>
#include <gtest/gtest.h>

#include "core/store/boxwell_service.h"
#include "core/store/path_service.h"
#include "support/future_wait.h"
#include "ui/kit/app_shell.h"
#include "ui/viewers/image_viewer_screen.h"
#include "ui/viewers/media_download.h"
#include "ui/viewers/player_message.h"
#include "ui/kit/navigator.h"

namespace {

// Stands in for the Downloads copy: copies into `folder`, or fails with the copier's text when
// there is no folder.
MediaDownload::Copier copierInto(const QString& folder) {
  // Returns ready futures: an empty string means success, and any other text is the failure
  // message.
  return [folder](const QString& source, const QString& name, const QString& extension) {
    // With no folder, the failure carries the same text the real copier gives, which the last test
    // expects to see in the message.
    if (folder.isEmpty()) return QtFuture::makeReadyFuture(QStringLiteral("Downloads directory unavailable"));
    // The copy's name is the asked name plus the extension, for example the suggested "IMG_" name
    // plus ".png".
    const bool ok = QFile::copy(source, folder + "/" + name + extension);
    return QtFuture::makeReadyFuture(ok ? QString() : QStringLiteral("copy failed"));
  };
}

class ImageViewerScreenTest : public ::testing::Test {
 protected:
  // Three PNGs of different sizes (40, 41 and 42 by 30) and hues are written into memo_images.
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    PathService::initWithBasePath(dir.path());
    QDir(dir.path()).mkpath("memo_images");
    for (int i = 0; i < 3; ++i) {
      QImage image(40 + i, 30, QImage::Format_RGB32);
      image.fill(QColor::fromHsv(i * 100, 200, 200));
      const QString path = dir.path() + QStringLiteral("/memo_images/%1_p.png").arg(i);
      ASSERT_TRUE(image.save(path));
      paths << path;
    }
    // The sink records each message and its duration in place of showing it.
    PlayerMessage::setSinkForTest([this](const QString& text, int ms) {
      messages.append(text);
      durations.append(ms);
    });
  }
  void TearDown() override {
    // Every hook is reset so later tests get the default behaviour.
    PlayerMessage::setSinkForTest({});
    MediaDownload::setNameAsker({});
    MediaDownload::setCopier({});
    BoxwellService::resetForTest();
    PathService::resetForTest();
  }

  // A viewer in the side panel (closing counts) shown at 800 x 600.
  std::unique_ptr<ImageViewerScreen> open(QStringList list, int index) {
    // The close callback counts closings in `closed`, which the swipe tests read.
    auto v = std::make_unique<ImageViewerScreen>(std::move(list), index, [this] { ++closed; });
    v->resize(800, 600);
    v->show();
    return v;
  }
  // `through` must not be empty because the release uses its last point. With `release` false the
  // drag stays held.
  static void drag(QWidget* w, QPoint from, std::initializer_list<QPoint> through, bool release = true) {
    QTest::mousePress(w, Qt::LeftButton, {}, from);
    for (QPoint p : through) QTest::mouseMove(w, p);
    if (release) QTest::mouseRelease(w, Qt::LeftButton, {}, *(through.end() - 1));
  }
  static void finishAnimation(ImageViewerScreen& v) {
    // Jumps the dismiss animation to its end instead of waiting for kAnimationMs.
    v.dismissAnimation()->setCurrentTime(ImageViewerScreen::kAnimationMs);
  }

  QTemporaryDir dir;
  QStringList paths;
  QStringList messages;
  QList<int> durations;
  int closed = 0;
};

TEST_F(ImageViewerScreenTest, CounterOnlyForTwoOrMore) {
  struct Case {
    int count;
    int index;
    int current;
    const char* counter;
  };
  // The index is clamped into range. The counter reads "n / count" from 1 and only when there are
  // two or more images.
  const Case cases[] = {
      {1, 0, 0, ""}, {3, 1, 1, "2 / 3"}, {3, 0, 0, "1 / 3"},
      {3, 7, 2, "3 / 3"},   // out of range: the last image
      {3, -4, 0, "1 / 3"},  // negative: the first
      {0, 0, 0, ""},        // empty: nothing to show, nothing breaks
      {0, 5, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.count << " at " << c.index);
    auto v = open(paths.mid(0, c.count), c.index);
    EXPECT_EQ(v->currentIndex(), c.current);
    EXPECT_EQ(v->counterText(), QString::fromUtf8(c.counter));
    auto* counter = v->findChild<QLabel*>("counter");
    EXPECT_EQ(counter->isVisible(), c.count >= 2);
    v->grab();  // paints without a page to draw
    // With no images, a download must neither ask for a name nor post a message.
    if (c.count == 0) {
      v->downloadCurrentImage();  // no current image: nothing to save, nothing asked
      EXPECT_TRUE(messages.isEmpty());
    }
  }
}

TEST_F(ImageViewerScreenTest, SwipeUpPastAHundredClosesAfterTheAnimation) {
  auto v = open(paths, 0);
  // 300 to 199 is 101 px up, just past the 100 px limit.
  drag(v.get(), {400, 300}, {{400, 290}, {400, 250}, {400, 199}});
  EXPECT_TRUE(v->swipe().dismissing());
  EXPECT_EQ(closed, 0);
  // Midway through the animation the offset has moved on from -101 toward the top.
  v->dismissAnimation()->setCurrentTime(100);
  EXPECT_LT(v->dragOffset(), -101);
  finishAnimation(*v);
  // The content ends a full window height up, and only then is the close callback run.
  EXPECT_DOUBLE_EQ(v->dragOffset(), -v->window()->height());
  EXPECT_EQ(closed, 1);
  // Input after that is ignored.
  drag(v.get(), {400, 300}, {{400, 100}});
  EXPECT_EQ(closed, 1);
}

TEST_F(ImageViewerScreenTest, ShortSwipeSnapsBackWithTheEaseOut) {
  auto v = open(paths, 0);
  // Exactly 100 px is not past the limit, so the content snaps back.
  drag(v.get(), {400, 300}, {{400, 250}, {400, 200}});  // exactly 100 up
  EXPECT_FALSE(v->swipe().dismissing());
  EXPECT_EQ(v->dismissAnimation()->state(), QAbstractAnimation::Running);
  v->dismissAnimation()->setCurrentTime(100);
  // ease-out halfway through: well past half of the way home
  EXPECT_GT(v->dragOffset(), -50);
  EXPECT_LT(v->dragOffset(), 0);
  finishAnimation(*v);
  EXPECT_DOUBLE_EQ(v->dragOffset(), 0);
  EXPECT_DOUBLE_EQ(v->backgroundOpacity(), 1.0);
  EXPECT_EQ(closed, 0);
}

TEST_F(ImageViewerScreenTest, BackgroundFadesWithTheOffset) {
  auto v = open(paths, 0);
  drag(v.get(), {400, 400}, {{400, 390}, {400, 250}}, false);
  // The drag is still held, so the offset stays at -150, 400 to 250.
  EXPECT_DOUBLE_EQ(v->dragOffset(), -150);
  EXPECT_DOUBLE_EQ(v->backgroundOpacity(), 0.5);
  const QImage shot = v->grab().toImage();
  // The close button's 8 px top moves up with the 150 px offset.
  EXPECT_EQ(v->findChild<QWidget*>("close")->y(), 8 - 150);  // the controls move with the content
  QTest::mouseRelease(v.get(), Qt::LeftButton, {}, {400, 250});
  Q_UNUSED(shot);
}

TEST_F(ImageViewerScreenTest, ZoomedDragsPanAndNeverClose) {
  auto v = open(paths, 0);
  v->zoom().zoomBy(2.0, {400, 300});
  // A vertical drag while zoomed pans the image and leaves the swipe offset at 0.
  drag(v.get(), {400, 500}, {{400, 400}, {400, 100}});
  EXPECT_FALSE(v->swipe().dismissing());
  EXPECT_DOUBLE_EQ(v->dragOffset(), 0);
  EXPECT_LT(v->zoom().translation().y(), -300);  // it panned instead
  EXPECT_EQ(closed, 0);
}

TEST_F(ImageViewerScreenTest, PagingResetsTheZoom) {
  auto v = open(paths, 0);
  v->zoom().zoomBy(2.0, {400, 300});
  // Paging resets the zoom to 1.
  v->goToPage(1);
  EXPECT_DOUBLE_EQ(v->zoom().scale(), 1.0);
  EXPECT_EQ(v->counterText(), QStringLiteral("2 / 3"));
  // A leftward drag of 300 px goes to the next image.
  drag(v.get(), {600, 300}, {{580, 302}, {300, 305}});  // a horizontal drag pages
  EXPECT_EQ(v->currentIndex(), 2);
  drag(v.get(), {600, 300}, {{580, 302}, {300, 305}});  // nothing after the last
  EXPECT_EQ(v->currentIndex(), 2);
  // A rightward drag goes back one image.
  drag(v.get(), {200, 300}, {{220, 302}, {500, 305}});
  EXPECT_EQ(v->currentIndex(), 1);
}

TEST_F(ImageViewerScreenTest, CancelledTouchDoesNotLeaveItStuck) {
  auto v = open(paths, 0);
  QPointingDevice* touch = QTest::createTouchDevice();
  QTest::touchEvent(v.get(), touch).press(0, {400, 300});
  QTest::touchEvent(v.get(), touch).move(0, {400, 280});
  QTest::touchEvent(v.get(), touch).move(0, {400, 150});
  EXPECT_DOUBLE_EQ(v->dragOffset(), -150);
  QTouchEvent cancel(QEvent::TouchCancel, touch);
  // TouchCancel drops the tracked finger and starts the snap back.
  QCoreApplication::sendEvent(v.get(), &cancel);
  EXPECT_FALSE(v->swipe().trackedPointer().has_value());
  finishAnimation(*v);
  EXPECT_DOUBLE_EQ(v->dragOffset(), 0);
  EXPECT_EQ(closed, 0);
  // A later swipe works again; a second finger meanwhile is ignored.
  QTest::touchEvent(v.get(), touch).press(1, {400, 300});
  // The tracked finger is 1. Finger 2 pressing and releasing must not move the content.
  QTest::touchEvent(v.get(), touch).stationary(1).press(2, {100, 500});
  QTest::touchEvent(v.get(), touch).move(1, {400, 100}).stationary(2);
  QTest::touchEvent(v.get(), touch).stationary(1).release(2, {100, 500});
  // Finger 1 has moved 300 to 100, which is 200 px.
  EXPECT_DOUBLE_EQ(v->dragOffset(), -200);
  QTest::touchEvent(v.get(), touch).release(1, {400, 100});
  // Lifting after 200 px up dismisses.
  EXPECT_TRUE(v->swipe().dismissing());
}

TEST_F(ImageViewerScreenTest, AsAPageTheSwipePopsIt) {
  Navigator nav;
  nav.setRoot(new QWidget);
  nav.resize(800, 600);
  nav.show();
  // Without a close callback, a dismiss pops the page from the navigator.
  auto* v = new ImageViewerScreen(paths, 0);
  nav.push(v);
  ASSERT_EQ(nav.depth(), 1);
  drag(v, {400, 300}, {{400, 280}, {400, 100}});
  v->dismissAnimation()->setCurrentTime(ImageViewerScreen::kAnimationMs);
  EXPECT_EQ(nav.depth(), 0);
}

TEST_F(ImageViewerScreenTest, UnreadableImageGetsTheBrokenPage) {
  QStringList list = paths;
  // A path to a file that does not exist, shown first at index 1.
  list.insert(1, dir.path() + "/memo_images/9_missing.png");
  auto v = open(list, 1);
  // Images load in the background, so the test waits for index 1 to finish.
  ASSERT_TRUE(QTest::qWaitFor([&] { return v->isLoaded(1); }, 5000));
  EXPECT_TRUE(v->isBroken(1));
  const QImage shot = v->grab().toImage();
  // The broken page paints grey where the image would be.
  EXPECT_EQ(shot.pixelColor(10, 300), QColor(0x9E, 0x9E, 0x9E));
  v->goToPage(2);  // paging still works
  ASSERT_TRUE(QTest::qWaitFor([&] { return v->isLoaded(2); }, 5000));
  EXPECT_FALSE(v->isBroken(2));
}

// The download reads the same in both languages; the success shows for 4 s.
TEST_F(ImageViewerScreenTest, DownloadMessagesInEitherLanguage) {
  // Downloads need the store, so it is set up afresh in the temporary folder first.
  BoxwellService::resetForTest();
  QFuture<void> init = BoxwellService::initInFolder(dir.path());
  ASSERT_TRUE(QTest::qWaitFor([&] { return init.isFinished(); }, 5000));
  QString suggested, extension;
  // Records the name and extension offered, then accepts the suggested name unchanged.
  MediaDownload::setNameAsker([&](QWidget*, const QString& s, const QString& e) {
    suggested = s;
    extension = e;
    return QtFuture::makeReadyFuture(std::optional<QString>(s));
  });
  for (const char* language : {"en", "ko"}) {
    SCOPED_TRACE(language);
    AppShell::localeNotifier().set(QString::fromUtf8(language));
    messages.clear();
    durations.clear();
    QTemporaryDir downloads;
    // Each language gets a fresh download folder.
    MediaDownload::setCopier(copierInto(downloads.path()));
    auto v = open(paths, 2);
    v->downloadCurrentImage();
    ASSERT_TRUE(QTest::qWaitFor([&] { return (messages.size()) == (1); }, 5000));
    // The same text is expected under both locales, shown for 4000 ms.
    EXPECT_EQ(messages[0], QStringLiteral("다운로드 폴더에 저장되었습니다"));
    EXPECT_EQ(durations[0], 4000);
    EXPECT_TRUE(suggested.startsWith(QStringLiteral("IMG_")));
    // The extension comes from the source file, a .png.
    EXPECT_EQ(extension, QStringLiteral(".png"));

    // An empty folder makes the copy fail. The message is then a prefix plus the copier's text.
    MediaDownload::setCopier(copierInto(QString()));
    v->downloadCurrentImage();
    ASSERT_TRUE(QTest::qWaitFor([&] { return (messages.size()) == (2); }, 5000));
    EXPECT_EQ(messages[1], QStringLiteral("저장 실패: Downloads directory unavailable"));
  }
  // The locale goes back to English for the tests that follow.
  AppShell::localeNotifier().set(QStringLiteral("en"));
}

}  // namespace
