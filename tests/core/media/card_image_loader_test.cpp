#include "core/media/card_image_loader.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>

// A scan or a QR code (1-bit, or a palette) shown smaller averages its pixels to grey instead of
// picking some of them, which drew fine patterns as noise.
TEST(CardImageLoader, OneBitAndPaletteImagesScaleToTheirAverage) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  for (QImage::Format format : {QImage::Format_Mono, QImage::Format_Indexed8}) {
    QImage pattern(400, 400, format);
    pattern.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    for (int y = 0; y < 400; ++y) {
      for (int x = 0; x < 400; ++x) pattern.setPixel(x, y, (x / 2 + y / 2) % 2);
    }
    const QString path = dir.filePath(QStringLiteral("pattern%1.png").arg(int(format)));
    ASSERT_TRUE(pattern.save(path));

    CardImageLoader::Request request;
    request.path = path;
    request.box = QSize(100, 100);
    const CardImageLoader::Result got = CardImageLoader::decode(request);
    ASSERT_EQ(got.image.size(), QSize(100, 100));
    int off = 0;
    for (int y = 0; y < 100; ++y) {
      for (int x = 0; x < 100; ++x) off += std::abs(qGray(got.image.pixel(x, y)) - 128) > 32;
    }
    EXPECT_EQ(off, 0) << "format " << int(format);
  }
}
