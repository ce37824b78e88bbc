// test-main: gui
#include <gtest/gtest.h>

#include <QImage>

#include "ui/kit/icons/icons.h"

namespace {

// Pixels that are not fully transparent.
int inked(const QPixmap& pm) {
  const QImage img = pm.toImage().convertToFormat(QImage::Format_ARGB32);
  int n = 0;
  for (int y = 0; y < img.height(); ++y) {
    for (int x = 0; x < img.width(); ++x) n += qAlpha(img.pixel(x, y)) > 0;
  }
  return n;
}

}  // namespace

// Every name has a drawing (a name that falls through the switch would give an empty icon), and
// no two names draw the same picture.
TEST(Icons, EveryNameDrawsItsOwnPicture) {
  QList<QImage> seen;
  for (int i = 0; i <= static_cast<int>(Icons::Name::layers); ++i) {
    const auto name = static_cast<Icons::Name>(i);
    const QPixmap pm = Icons::pixmap(name, Qt::black, 24, 2.0);
    EXPECT_EQ(pm.size(), QSize(48, 48)) << i;
    EXPECT_GT(inked(pm), 20) << "name " << i << " draws nothing";
    const QImage img = pm.toImage();
    for (qsizetype j = 0; j < seen.size(); ++j) EXPECT_NE(img, seen[j]) << "names " << j << " and " << i;
    seen.append(img);
  }
}

// One cache: the same request is served from it; another colour or size is drawn anew.
TEST(Icons, PixmapsAreCachedByNameColourSizeAndRatio) {
  const QPixmap a = Icons::pixmap(Icons::Name::lock, Qt::red, 20, 1.0);
  EXPECT_EQ(Icons::pixmap(Icons::Name::lock, Qt::red, 20, 1.0).cacheKey(), a.cacheKey());
  EXPECT_NE(Icons::pixmap(Icons::Name::lock, Qt::blue, 20, 1.0).cacheKey(), a.cacheKey());
  EXPECT_NE(Icons::pixmap(Icons::Name::lock, Qt::red, 20, 2.0).cacheKey(), a.cacheKey());
  EXPECT_NE(Icons::pixmap(Icons::Name::lockOpen, Qt::red, 20, 1.0).cacheKey(), a.cacheKey());
}
