/*
 * Blurs an image in three stages. It shrinks the image to about a quarter in each dimension and
 * converts it to premultiplied ARGB. It then runs three rounds of a horizontal box pass followed
 * by a vertical one. Finally it scales the result back to the source size. The box radius comes
 * from sigma divided by the same factor of 4.
 */
#include "widgets/veil_blur.h"

#include <algorithm>
#include <cmath>

namespace {

// One box pass of radius r along rows (horizontal) or columns, edges repeated.
void boxPass(const QImage& src, QImage& dst, int r, bool horizontal) {
  // Along rows each line is a scanline; along columns each line is one x, read across scanlines.
  const int lines = horizontal ? src.height() : src.width();
  const int len = horizontal ? src.width() : src.height();
  const int window = 2 * r + 1;
  for (int line = 0; line < lines; ++line) {
    auto at = [&](int i) -> QRgb {
      i = std::clamp(i, 0, len - 1);
      return horizontal ? reinterpret_cast<const QRgb*>(src.constScanLine(line))[i]
                        : reinterpret_cast<const QRgb*>(src.constScanLine(i))[line];
    };
    // Running sums for the window around index 0; indices below 0 repeat pixel 0.
    int a = 0, rr = 0, g = 0, b = 0;
    for (int i = -r; i <= r; ++i) {
      const QRgb px = at(i);
      a += qAlpha(px);
      rr += qRed(px);
      g += qGreen(px);
      b += qBlue(px);
    }
    // Each step writes the mean, then slides the window one place by adding index i + r + 1 and
    // dropping index i - r.
    for (int i = 0; i < len; ++i) {
      // Integer division truncates; because the input is premultiplied, the averaged colours stay
      // within the averaged alpha.
      const QRgb out = qRgba(rr / window, g / window, b / window, a / window);
      if (horizontal) {
        reinterpret_cast<QRgb*>(dst.scanLine(line))[i] = out;
      } else {
        reinterpret_cast<QRgb*>(dst.scanLine(i))[line] = out;
      }
      const QRgb add = at(i + r + 1);
      const QRgb sub = at(i - r);
      a += qAlpha(add) - qAlpha(sub);
      rr += qRed(add) - qRed(sub);
      g += qGreen(add) - qGreen(sub);
      b += qBlue(add) - qBlue(sub);
    }
  }
}

}  // namespace

QImage VeilBlur::blurred(const QImage& source, qreal sigma) {
  if (source.isNull()) return {};
  const int factor = 4;
  // Rounds up and never goes below 1, e.g. a 10 × 5 image becomes 3 × 2.
  const QSize small(std::max(1, (source.width() + factor - 1) / factor),
                    std::max(1, (source.height() + factor - 1) / factor));
  QImage work = source.scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                    .convertToFormat(QImage::Format_ARGB32_Premultiplied);
  // Three boxes of width w = 2r + 1 approximate a Gaussian of variance 3 (w^2 - 1) / 12.
  const double s = sigma / factor;
  // Solves 3(w² − 1)/12 = s² for w = 2r + 1; e.g. sigma 12 gives s = 3, w = √37 ≈ 6.08, r ≈ 2.54,
  // which rounds to 3.
  const int r = std::max(1, static_cast<int>(std::lround((std::sqrt(4.0 * s * s + 1.0) - 1.0) / 2.0)));
  // Holds the horizontal result; each round ends with the vertical result back in work.
  QImage tmp(work.size(), work.format());
  for (int pass = 0; pass < 3; ++pass) {
    boxPass(work, tmp, r, true);
    boxPass(tmp, work, r, false);
  }
  return work.scaled(source.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}
