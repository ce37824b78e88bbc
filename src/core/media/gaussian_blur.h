#pragma once

#include <QImage>

// The blur of veiled media (Gaussian, the same sigma on both axes). Pure pixel work: callers run it
// off the UI thread on the decoded image, so a veiled tile only ever holds blurred pixels.
class GaussianBlur {
 public:
  // A blurred copy of `image` (any format; the result is ARGB32 premultiplied, same size).
  // Edges repeat the border pixels. Large sigmas are blurred at a reduced scale and scaled back,
  // which looks the same and keeps the cost flat.
  static QImage apply(const QImage& image, qreal sigma);
};
