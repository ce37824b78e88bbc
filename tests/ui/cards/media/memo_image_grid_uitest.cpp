// test-main: widgets
#include "ui/cards/media/memo_image_grid.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include "core/media/card_image_loader.h"
#include "core/store/path_service.h"
#include "core/base/futures.h"
#include "ui/viewers/image_viewer_screen.h"
#include "ui/cards/media/media_actions.h"
#include "ui/cards/media/media_image_tile.h"
#include "ui/cards/memo_card_state.h"
#include "ui/kit/navigator.h"

namespace {

// Black and white blocks of 10 px: plain, neighbouring block centres differ fully; under a blur of
// sigma 8 they become the same grey.
QImage blocks(int w, int h) {
  // The blocks alternate by ((x + y) / 10) % 2: the block at x=0 is black and the one at x=10 is
  // white, so (5, 5) is black and (15, 5) is white.
  QImage image(w, h, QImage::Format_RGB32);
  QPainter p(&image);
  for (int y = 0; y < h; y += 10)
    for (int x = 0; x < w; x += 10) p.fillRect(x, y, 10, 10, ((x + y) / 10) % 2 ? Qt::white : Qt::black);
  return image;
}

// Absolute difference of the two pixels' grey levels, from 0 for equal to 255 for black against
// white.
int contrastAt(const QImage& shot, QPoint a, QPoint b) { return std::abs(qGray(shot.pixel(a)) - qGray(shot.pixel(b))); }

// Fixture whose gate always reports unlocked and counts each question, answering with answer.
class MemoImageGridTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(data.isValid());
    PathService::initWithBasePath(data.path());
    // The loader cache is cleared so images decoded by an earlier test are not reused.
    CardImageLoader::clearCache();
    QDir(data.path()).mkpath("memo_images");
    MediaActions::setGateForTest({[this](QObject*) {
                                    ++asks;
                                    return Futures::ready(answer);
                                  },
                                  [] { return true; }});
  }
  void TearDown() override {
    MediaActions::resetForTest();
    PathService::resetForTest();
  }

  // Writes a block image under memo_images and returns its path relative to the data folder, as
  // memos store it.
  QString image(const QString& name, QSize size) {
    const QString stored = "memo_images/" + name;
    EXPECT_TRUE(blocks(size.width(), size.height()).save(data.path() + "/" + stored));
    return stored;
  }

  MemoPtr memoWith(QStringList images, QStringList secured = {}) {
    return Memo::create("m", "", DateTime::local(2026, 1, 5), DateTime::local(2026, 1, 5), DateTime::local(2026, 1, 5),
                        {.imagePaths = images, .securedMediaIndices = secured});
  }

  // A grid hosted like a card section: a fixed content width.
  MemoImageGrid* host(MemoCardState* card, int width = 400) {
    window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    auto* grid = new MemoImageGrid(card, window.get());
    layout->addWidget(grid);
    // The stretch below keeps the grid at its own height instead of spreading it over the 800 px
    // window.
    layout->addStretch(1);
    window->resize(width, 800);
    window->show();
    return grid;
  }

  QTemporaryDir data;
  std::unique_ptr<QWidget> window;
  int asks = 0;
  bool answer = true;
};

// A 600x300 image is 2:1, so one tile is 400x200. Two tiles are 180x120 with a 4 px gap (184 = 180
// + 4); three are 120 wide at 0, 124 and 248; a fourth wraps to y 124, giving 120 + 4 + 120 = 244.
TEST_F(MemoImageGridTest, SizeTable) {
  const QString a = image("1_a.png", {600, 300});
  struct Case {
    int count;
    QSize tile;
    QList<QPoint> origins;  // in a 400 px wide grid
    int height;
  };
  const Case cases[] = {
      {0, {}, {}, 0},
      {1, {400, 200}, {{0, 0}}, 200},  // full width, height from the image's 2:1
      {2, {180, 120}, {{0, 0}, {184, 0}}, 120},
      {3, {120, 120}, {{0, 0}, {124, 0}, {248, 0}}, 120},
      {4, {120, 120}, {{0, 0}, {124, 0}, {248, 0}, {0, 124}}, 244},
  };
  for (const Case& c : cases) {
    auto card = std::make_unique<MemoCardState>(memoWith(QStringList(c.count, a)));
    MemoImageGrid* grid = host(card.get());
    if (c.count == 1) {
      // A single tile's height comes from the image's aspect, so the test waits for it to be
      // decoded.
      ASSERT_TRUE(QTest::qWaitFor([&] { return grid->tiles()[0]->hasPicture(); }, 5000));
    }
    EXPECT_EQ(grid->isVisible(), c.count > 0) << c.count;
    if (c.count > 0) {
      (void)QTest::qWaitFor([&] { return grid->height() == c.height; }, 2000);
      EXPECT_EQ(grid->height(), c.height) << c.count;
    } else {
      EXPECT_EQ(grid->heightForWidth(400), 0);  // hidden: no gap in the card
    }
    ASSERT_EQ(grid->tiles().size(), c.count);
    for (int i = 0; i < c.count; ++i) {
      EXPECT_EQ(grid->tiles()[i]->geometry(), QRect(c.origins[i], c.tile)) << c.count << " tile " << i;
    }
    // The window is destroyed before the next row so each grid starts in a fresh one.
    window.reset();
  }
}

// A missing file and a path leaving the data folder both become broken placeholders at the normal
// tile size, while the readable image still draws.
TEST_F(MemoImageGridTest, UnreadableAndRefusedImagesArePlaceholdersAndTheRestDraws) {
  const QString good = image("1_a.png", {120, 120});
  auto card = std::make_unique<MemoCardState>(memoWith({"memo_images/missing.png", "../../etc/passwd", good}));
  MemoImageGrid* grid = host(card.get());
  // The readable third image is waited for; the missing one fails on load, while the refused path
  // is checked without waiting.
  ASSERT_TRUE(QTest::qWaitFor([&] { return grid->tiles()[2]->hasPicture(); }, 5000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return grid->tiles()[0]->isBroken(); }, 5000));
  EXPECT_TRUE(grid->tiles()[1]->isBroken());
  EXPECT_EQ(grid->tiles()[1]->size(), QSize(120, 120));
  // The single-image placeholder is full width and 200 high.
  auto single = std::make_unique<MemoCardState>(memoWith({"memo_images/missing.png"}));
  MemoImageGrid* one = host(single.get(), 300);
  ASSERT_TRUE(QTest::qWaitFor([&] { return one->tiles()[0]->isBroken(); }, 5000));
  EXPECT_EQ(one->tiles()[0]->geometry(), QRect(0, 0, 300, 200));
}

// Image 1 is secured. A tap on a plain image opens the viewer on the plain images only, so image c
// sits at index 1 of a two-item list.
TEST_F(MemoImageGridTest, ViewerOpensOnPlainImagesOnly) {
  const QString a = image("1_a.png", {60, 60}), b = image("2_b.png", {60, 60}), c = image("3_c.png", {60, 60});
  auto card = std::make_unique<MemoCardState>(memoWith({a, b, c}, {"img:1"}));
  SidePanelContentPtr opened;
  card->onOpenMedia = [&](SidePanelContentPtr content) { opened = content; };
  MemoImageGrid* grid = host(card.get());

  QTest::mouseClick(grid->tiles()[2], Qt::LeftButton);
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->type, SidePanelType::image);
  EXPECT_EQ(opened->imagePaths, QStringList({PathService::toAbsolute(a), PathService::toAbsolute(c)}));
  EXPECT_EQ(opened->initialIndex, 1);

  // A tap on the veiled one asks (the key is loaded, still asked) and reveals instead of opening.
  opened.reset();
  // The gate reports unlocked, yet a tap on a veiled image still asks.
  QTest::mouseClick(grid->tiles()[1], Qt::LeftButton);
  EXPECT_EQ(asks, 1);
  EXPECT_FALSE(opened);
  EXPECT_TRUE(card->revealedMedia().contains("img:1"));
  EXPECT_FALSE(grid->tiles()[1]->isVeiled());
  QTest::mouseClick(grid->tiles()[1], Qt::LeftButton);
  ASSERT_TRUE(opened);
  // Once revealed, all three images go to the viewer, still opening at index 1.
  EXPECT_EQ(opened->imagePaths.size(), 3);
  EXPECT_EQ(opened->initialIndex, 1);

  // Refused: stays veiled.
  card->clearRevealed();
  answer = false;
  QTest::mouseClick(grid->tiles()[1], Qt::LeftButton);
  EXPECT_TRUE(grid->tiles()[1]->isVeiled());
}

// Without an onOpenMedia handler, a tap pushes an ImageViewerScreen onto the navigator. Image 0 is
// secured, so it gets the two plain images and opens the third at index 1.
TEST_F(MemoImageGridTest, NarrowWindowPushesTheViewer) {
  const QString a = image("1_a.png", {60, 60});
  auto card = std::make_unique<MemoCardState>(memoWith({a, a, a}, {"img:0"}));
  auto nav = std::make_unique<Navigator>();
  auto* root = new QWidget;
  auto* grid = new MemoImageGrid(card.get(), root);
  grid->resize(400, 200);
  nav->setRoot(root);
  nav->resize(400, 400);
  nav->show();
  QTest::mouseClick(grid->tiles()[2], Qt::LeftButton);
  ASSERT_EQ(nav->depth(), 1);
  auto* viewer = qobject_cast<ImageViewerScreen*>(nav->topPage());
  ASSERT_NE(viewer, nullptr);
  EXPECT_EQ(viewer->imagePaths().size(), 2);
  EXPECT_EQ(viewer->initialIndex(), 1);
  // A viewer pushed this way gets no close callback.
  EXPECT_FALSE(viewer->hasOnClose());
}

// The test image has a black block at (5, 5) and a white one at (15, 5): a plain rendering differs
// by more than 200 grey levels there, a blurred one by less than 40.
TEST_F(MemoImageGridTest, AVeiledTileNeverShowsThePlainPicture) {
  const QString a = image("1_a.png", {120, 120});
  auto card = std::make_unique<MemoCardState>(memoWith({a, a, a}, {"img:0"}));
  MemoImageGrid* grid = host(card.get());
  MediaImageTile* veiled = grid->tiles()[0];
  MediaImageTile* plain = grid->tiles()[1];
  const QPoint black(5, 5), white(15, 5);

  // Before anything is decoded, and after: the veiled tile has only blurred pixels.
  EXPECT_LT(contrastAt(veiled->grab().toImage(), black, white), 40);
  ASSERT_TRUE(QTest::qWaitFor([&] { return veiled->hasPicture() && plain->hasPicture(); }, 5000));
  EXPECT_TRUE(veiled->holdsBlurredPixels());
  EXPECT_FALSE(plain->holdsBlurredPixels());
  EXPECT_LT(contrastAt(veiled->grab().toImage(), black, white), 40);
  EXPECT_GT(contrastAt(plain->grab().toImage(), black, white), 200);

  // Revealed, then forgotten: on the very next paint it is no longer plain.
  card->revealMedia(QStringLiteral("img:0"));
  // Revealing swaps in plain pixels, which may arrive later, hence the wait.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !veiled->holdsBlurredPixels() && veiled->hasPicture(); }, 5000));
  EXPECT_GT(contrastAt(veiled->grab().toImage(), black, white), 200);
  card->clearRevealed();
  // After the reveal is forgotten, the very next grab is blurred again, with no wait in between.
  EXPECT_TRUE(veiled->isVeiled());
  EXPECT_LT(contrastAt(veiled->grab().toImage(), black, white), 40);
}

}  // namespace
