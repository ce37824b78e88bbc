#include "core/media/card_image_loader.h"

#include <QCache>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QMutex>
#include <QPainter>
#include <QtConcurrent/QtConcurrentRun>
#include <cmath>

#include "core/media/gaussian_blur.h"

namespace {

struct CacheState {
  QMutex mutex;
  QCache<QString, CardImageLoader::Result> cache{64 * 1024};  // cost in KB
};

CacheState& state() {
  static CacheState s;
  return s;
}

QString cacheKey(const CardImageLoader::Request& r) {
  const QFileInfo info(r.path);
  return QStringLiteral("%1|%2|%3x%4|%5|%6|%7")
      .arg(r.path)
      .arg(info.lastModified().toMSecsSinceEpoch())
      .arg(r.box.width())
      .arg(r.box.height())
      .arg(r.blurred ? 1 : 0)
      .arg(r.blurSigma)
      .arg(r.devicePixelRatio);
}

int costOf(const QImage& image) { return std::max<int>(1, static_cast<int>(image.sizeInBytes() / 1024)); }

}  // namespace

QSize CardImageLoader::readSize(const QString& path) {
  QImageReader reader(path);
  reader.setAutoTransform(true);
  QSize size = reader.size();
  if (!size.isValid()) return {};
  if (reader.transformation() & QImageIOHandler::TransformationRotate90) size.transpose();
  return size;
}

CardImageLoader::Result CardImageLoader::decode(const Request& request) {
  Result result;
  QImageReader reader(request.path);
  reader.setAutoTransform(true);
  QSize natural = reader.size();
  if (!natural.isValid() || natural.isEmpty() || request.box.width() <= 0) return result;
  const bool rotated = reader.transformation() & QImageIOHandler::TransformationRotate90;
  if (rotated) natural.transpose();
  result.sourceSize = natural;

  // Cover fit: the scale that fills the box in both directions; a box without height follows the
  // image's proportions at the box's width.
  QSize box = request.box;
  if (box.height() <= 0) box.setHeight(std::max(1, qRound(box.width() * double(natural.height()) / natural.width())));
  const double scale = std::max(double(box.width()) / natural.width(), double(box.height()) / natural.height());
  // Never decode larger than the file (small images are scaled up when drawn).
  const double decodeScale = std::min(1.0, scale);
  QSize scaled(std::max(1, int(std::ceil(natural.width() * decodeScale))),
               std::max(1, int(std::ceil(natural.height() * decodeScale))));
  // 1-bit and palette images (scans, QR codes) are scaled only after they are 32-bit: scaled as
  // they are, their pixels are picked, not averaged, and fine patterns turn into noise.
  const QImage::Format stored = reader.imageFormat();
  const bool lowDepth =
      stored == QImage::Format_Mono || stored == QImage::Format_MonoLSB || stored == QImage::Format_Indexed8;
  // The reader scales before any rotation it applies, so it gets the stored orientation.
  if (!lowDepth) reader.setScaledSize(rotated ? scaled.transposed() : scaled);
  QImage image = reader.read();
  if (image.isNull()) {
    result.sourceSize = {};
    return result;
  }
  if (image.depth() < 32) {
    image = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
  }
  if (image.size() != scaled) image = image.scaled(scaled, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);

  // Crop the centre to the box's proportions at the decoded scale.
  const double cropW = box.width() / scale * decodeScale, cropH = box.height() / scale * decodeScale;
  const QRect crop(qRound((image.width() - cropW) / 2), qRound((image.height() - cropH) / 2),
                   std::max(1, qRound(cropW)), std::max(1, qRound(cropH)));
  image = image.copy(crop.intersected(image.rect()));
  if (image.size() != box && scale < 1.0)
    image = image.scaled(box, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);

  if (request.blurred) {
    // Sigma is given in logical pixels of the drawn tile; the image may be at a lower scale.
    const double pixelsPerLogical = image.width() / (double(box.width()) / request.devicePixelRatio);
    image = GaussianBlur::apply(image, request.blurSigma * pixelsPerLogical);
  }
  image.setDevicePixelRatio(request.devicePixelRatio * image.width() / double(box.width()));
  result.image = image;
  return result;
}

QFuture<CardImageLoader::Result> CardImageLoader::load(const Request& request) {
  const QString key = cacheKey(request);
  {
    QMutexLocker lock(&state().mutex);
    if (const Result* hit = state().cache.object(key)) return QtFuture::makeReadyFuture(*hit);
  }
  return QtConcurrent::run([request, key] {
    Result result = decode(request);
    if (!result.image.isNull()) {
      QMutexLocker lock(&state().mutex);
      state().cache.insert(key, new Result(result), costOf(result.image));
    }
    return result;
  });
}

QFuture<std::optional<QByteArray>> CardImageLoader::readBytes(const QString& path) {
  return QtConcurrent::run([path]() -> std::optional<QByteArray> {
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) return std::nullopt;
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) return std::nullopt;
    return bytes;
  });
}

void CardImageLoader::setCacheLimit(qint64 bytes) {
  QMutexLocker lock(&state().mutex);
  state().cache.setMaxCost(static_cast<qsizetype>(std::max<qint64>(1, bytes / 1024)));
}

void CardImageLoader::clearCache() {
  QMutexLocker lock(&state().mutex);
  state().cache.clear();
}
