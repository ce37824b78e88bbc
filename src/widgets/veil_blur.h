#pragma once

#include <QImage>

// The blur of veiled pictures: a Gaussian of the given sigma, approximated by three box passes
// on a copy reduced to a quarter, which looks the same at these radii and costs little.
// Pure pixel work, safe to run on the thread pool.
class VeilBlur {
 public:
  static QImage blurred(const QImage& source, qreal sigma);
};
