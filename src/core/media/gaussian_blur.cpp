/*
 * Blurs an image with a separable Gaussian. A normalised one-dimensional kernel runs once along
 * rows into a temporary image, then once along columns back into the working image. For large
 * sigmas the working image is a shrunken copy, blurred with a proportionally smaller sigma and
 * then scaled back to the source size.
 */
#include "core/media/gaussian_blur.h"

#include <QtMath>
#include <algorithm>
#include <cmath>
#include <vector>

namespace {

std::vector<float> kernelFor(qreal sigma) {
  // The kernel reaches three sigmas on each side, with at least one tap: sigma 1 gives radius 3
  // and seven weights.
  const int radius = std::max(1, static_cast<int>(std::ceil(sigma * 3)));
  std::vector<float> k(2 * radius + 1);
  float sum = 0;
  for (int i = -radius; i <= radius; ++i) {
    k[i + radius] = static_cast<float>(std::exp(-(i * i) / (2 * sigma * sigma)));
    sum += k[i + radius];
  }
  // The weights sum to one, so flat areas keep their value and the sums stay within 0 to 255.
  for (float& v : k) v /= sum;
  return k;
}

// One pass along rows (horizontal) or columns, from `src` into `dst`, both premultiplied ARGB32.
void pass(const QImage& src, QImage& dst, const std::vector<float>& k, bool horizontal) {
  const int w = src.width(), h = src.height();
  const int radius = static_cast<int>(k.size() / 2);
  const int lines = horizontal ? h : w, length = horizontal ? w : h;
  // Each row or column is first gathered into one buffer, which turns the column pass's strided
  // reads into plain indexing.
  std::vector<QRgb> line(length);
  for (int l = 0; l < lines; ++l) {
    for (int i = 0; i < length; ++i)
      line[i] = horizontal ? reinterpret_cast<const QRgb*>(src.constScanLine(l))[i]
                           : reinterpret_cast<const QRgb*>(src.constScanLine(i))[l];
    for (int i = 0; i < length; ++i) {
      float a = 0, r = 0, g = 0, b = 0;
      for (int j = -radius; j <= radius; ++j) {
        const QRgb p = line[std::clamp(i + j, 0, length - 1)];
        const float f = k[j + radius];
        a += f * qAlpha(p);
        r += f * qRed(p);
        g += f * qGreen(p);
        b += f * qBlue(p);
      }
      const QRgb out = qRgba(qRound(r), qRound(g), qRound(b), qRound(a));
      if (horizontal) reinterpret_cast<QRgb*>(dst.scanLine(l))[i] = out;
      else reinterpret_cast<QRgb*>(dst.scanLine(i))[l] = out;
    }
  }
}

}  // namespace

QImage GaussianBlur::apply(const QImage& image, qreal sigma) {
  if (image.isNull()) return {};
  QImage src = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  // A zero or negative sigma returns the converted copy unblurred.
  if (sigma <= 0) return src;
  // Above sigma 2 the picture holds no detail finer than sigma / 2 pixels after blurring, so it
  // can be blurred at that reduced scale with the same look.
  const qreal reduce = sigma > 2 ? sigma / 2 : 1;
  // Sigma 8, for example, gives reduce 4. A 400 px wide image is then blurred at 100 px with sigma
  // 2, a 13-tap kernel instead of 49.
  QImage work = reduce > 1 ? src.scaled(std::max(1, qRound(src.width() / reduce)), std::max(1, qRound(src.height() / reduce)),
                                        Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                           : src;
  const auto k = kernelFor(sigma / reduce);
  QImage tmp(work.size(), QImage::Format_ARGB32_Premultiplied);
  pass(work, tmp, k, true);
  pass(tmp, work, k, false);
  if (reduce > 1) work = work.scaled(src.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  work.setDevicePixelRatio(image.devicePixelRatio());
  return work.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}
