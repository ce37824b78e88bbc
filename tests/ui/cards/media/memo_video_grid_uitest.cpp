// test-main: widgets
#include "ui/cards/media/memo_video_grid.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include "core/store/path_service.h"
#include "core/base/futures.h"
#include "ui/cards/media/inline_video_player.h"
#include "ui/cards/media/media_actions.h"
#include "ui/cards/memo_card_state.h"

namespace {

// Fixture whose gate always grants and reports unlocked; videos here are only paths and need not
// exist.
class MemoVideoGridTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(data.isValid());
    PathService::initWithBasePath(data.path());
    MediaActions::setGateForTest({[](QObject*) { return Futures::ready(true); }, [] { return true; }});
  }
  void TearDown() override {
    MediaActions::resetForTest();
    PathService::resetForTest();
  }

  MemoPtr memoWith(QStringList videos, QStringList secured = {}) {
    return Memo::create("m", "", DateTime::local(2026, 1, 5), DateTime::local(2026, 1, 5), DateTime::local(2026, 1, 5),
                        {.videoPaths = videos, .securedMediaIndices = secured});
  }

  // Hosts the grid in a fixed-width window and waits until it is exposed so the players' geometry
  // is settled.
  MemoVideoGrid* host(MemoCardState* card, int width = 400) {
    window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    auto* grid = new MemoVideoGrid(card, window.get());
    layout->addWidget(grid);
    layout->addStretch(1);
    window->resize(width, 800);
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    return grid;
  }

  QTemporaryDir data;
  std::unique_ptr<QWidget> window;
};

// One video takes the whole width. At 310 px, tiles are 150x120 with a 4 px gap: 150 + 4 + 150 =
// 304 fits two per row, the third wraps to y 124, and the height is 120 + 4 + 120 = 244.
TEST_F(MemoVideoGridTest, OneVideoFillsTheWidthSeveralWrapInFixedTiles) {
  MemoCardState one(memoWith({"videos/a.mp4"}));
  MemoVideoGrid* single = host(&one, 400);
  ASSERT_EQ(single->players().size(), 1);
  EXPECT_TRUE(single->players()[0]->isSingle());
  EXPECT_EQ(single->players()[0]->geometry().width(), 400);

  MemoCardState three(memoWith({"videos/a.mp4", "videos/b.mp4", "videos/c.mp4"}));
  MemoVideoGrid* grid = host(&three, 310);
  ASSERT_EQ(grid->players().size(), 3);
  EXPECT_EQ(grid->players()[0]->geometry(), QRect(0, 0, 150, 120));
  EXPECT_EQ(grid->players()[1]->geometry(), QRect(154, 0, 150, 120));
  EXPECT_EQ(grid->players()[2]->geometry(), QRect(0, 124, 150, 120));  // wrapped, 4 px below
  EXPECT_EQ(grid->heightForWidth(310), 244);
}

// With no videos the grid is hidden and reports zero height, leaving no gap in the card.
TEST_F(MemoVideoGridTest, NoVideosTakeNoSpace) {
  MemoCardState card(memoWith({}));
  MemoVideoGrid* grid = host(&card);
  EXPECT_FALSE(grid->isVisible());
  EXPECT_EQ(grid->heightForWidth(400), 0);
}

// The key of a video counts videos only, and a reveal in the card unveils just that player.
TEST_F(MemoVideoGridTest, SecuredVideosAreVeiledByTheirOwnKeyUntilRevealed) {
  // "img:0" belongs to images, so it does not veil video 0; only "vid:1" veils the second player.
  MemoCardState card(memoWith({"videos/a.mp4", "videos/b.mp4"}, {"vid:1", "img:0"}));
  MemoVideoGrid* grid = host(&card);
  ASSERT_EQ(grid->players().size(), 2);
  EXPECT_FALSE(grid->players()[0]->isVeiled());
  EXPECT_TRUE(grid->players()[1]->isVeiled());

  // Revealing and forgetting take effect at once, without waiting for a paint.
  card.revealMedia("vid:1");
  EXPECT_FALSE(grid->players()[1]->isVeiled());
  card.clearRevealed();
  EXPECT_TRUE(grid->players()[1]->isVeiled());
}

}  // namespace
