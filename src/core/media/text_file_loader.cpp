/*
 * Loads a text file under a byte cap and accepts it only when it is strict UTF-8. `read` opens the
 * file, compares its reported size with the cap, then reads at most one byte past the cap, so a
 * file that grew since the size check is still caught. `decodeUtf8` walks the bytes with
 * `sequenceLength` before handing them to `QString::fromUtf8`. `load` runs `read` on the thread
 * pool.
 */
#include "core/media/text_file_loader.h"

#include <QFile>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// Length of the valid sequence at `i`, or 0.
int sequenceLength(const unsigned char* s, qsizetype i, qsizetype n) {
  const unsigned char b = s[i];
  if (b < 0x80) return 1;
  int len;
  // Only the second byte has a range that depends on the lead byte; later bytes just need the
  // 10xxxxxx pattern. Lead bytes 0x80 to 0xC1 and 0xF5 to 0xFF fall to the last branch and are
  // rejected.
  unsigned char lo = 0x80, hi = 0xBF;  // range of the second byte
  if (b >= 0xC2 && b <= 0xDF) {
    len = 2;
  } else if (b >= 0xE0 && b <= 0xEF) {
    len = 3;
    if (b == 0xE0) lo = 0xA0;       // overlong
    else if (b == 0xED) hi = 0x9F;  // surrogates
  } else if (b >= 0xF0 && b <= 0xF4) {
    len = 4;
    if (b == 0xF0) lo = 0x90;       // overlong
    else if (b == 0xF4) hi = 0x8F;  // past U+10FFFF
  } else {
    return 0;
  }
  // A sequence cut by the end of the data fails here: for example, 0xE2 as the last byte needs
  // three bytes but only one is left.
  if (i + len > n) return 0;
  if (s[i + 1] < lo || s[i + 1] > hi) return 0;
  for (int k = 2; k < len; ++k)
    if ((s[i + k] & 0xC0) != 0x80) return 0;
  return len;
}

}  // namespace

std::optional<QString> TextFileLoader::decodeUtf8(const QByteArray& bytes, QString* error) {
  const auto* s = reinterpret_cast<const unsigned char*>(bytes.constData());
  const qsizetype n = bytes.size();
  for (qsizetype i = 0; i < n;) {
    // Runs of ASCII are the common case.
    if (s[i] < 0x80) {
      ++i;
      continue;
    }
    const int len = sequenceLength(s, i, n);
    if (len == 0) {
      // The offset named is that of the sequence's lead byte, not of the later byte that broke it.
      if (error) *error = QStringLiteral("Invalid UTF-8 data at byte %1").arg(i);
      return std::nullopt;
    }
    i += len;
  }
  return QString::fromUtf8(bytes);
}

TextFileLoader::Content TextFileLoader::read(const QString& path, qint64 maxBytes) {
  Content out;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    out.error = file.errorString();
    return out;
  }
  if (!QFileInfo(path).isFile()) {
    out.error = QStringLiteral("Not a file");
    return out;
  }
  const qint64 size = file.size();
  // The reported size is checked first, so an oversized file is refused without reading any of it.
  if (size > maxBytes) {
    out.error = QStringLiteral("File too large to show (%1 bytes; at most %2)").arg(size).arg(maxBytes);
    return out;
  }
  // The size may change while reading: never take more than the cap.
  const QByteArray bytes = file.read(maxBytes + 1);
  if (file.error() != QFileDevice::NoError) {
    out.error = file.errorString();
    return out;
  }
  if (bytes.size() > maxBytes) {
    out.error = QStringLiteral("File too large to show (more than %1 bytes)").arg(maxBytes);
    return out;
  }
  // On failure `text` stays empty and `error` holds the decoder's message; on success `error` is
  // left empty.
  out.text = decodeUtf8(bytes, &out.error);
  return out;
}

QFuture<TextFileLoader::Content> TextFileLoader::load(const QString& path, qint64 maxBytes) {
  return QtConcurrent::run([path, maxBytes] { return read(path, maxBytes); });
}
