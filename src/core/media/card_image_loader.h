#pragma once

#include <QByteArray>
#include <QFuture>
#include <QImage>
#include <QSize>
#include <QString>
#include <optional>

// Decodes the images of memo cards off the UI thread, at the size they are drawn at: the reader
// is given a scaled size, so a 12-megapixel photo shown in a 120 px tile never decodes in full.
// Veiled tiles ask for the blurred form, which is made in the same worker: the plain pixels of a
// veiled image never reach the UI thread. Results are kept in a small cache by path, size and form.
class CardImageLoader {
 public:
  struct Request {
    QString path;          // absolute
    QSize box;             // device pixels; a zero height: as wide as box, height from the image
    bool blurred = false;  // the veiled form
    qreal blurSigma = 8;   // logical pixels
    qreal devicePixelRatio = 1;
  };
  struct Result {
    QImage image;      // cover-fitted and cropped to the box (or the width-fitted image); null on failure
    QSize sourceSize;  // the file's own size; invalid when unreadable
  };

  // Finishes on the thread pool; continue with .then(context, ...).
  static QFuture<Result> load(const Request& request);
  // The image's own size from its header (no decoding); invalid when unreadable. Blocking.
  static QSize readSize(const QString& path);
  // The file's bytes (for the clipboard), or none when there is no readable file.
  static QFuture<std::optional<QByteArray>> readBytes(const QString& path);

  // The cache's byte budget (default 64 MB) and emptying it (tests, benchmarks).
  static void setCacheLimit(qint64 bytes);
  static void clearCache();

  // The pure decode step, exposed for benchmarks and tests: runs on the calling thread.
  static Result decode(const Request& request);
};
