#pragma once

#include <QByteArray>
#include <QFuture>
#include <QString>
#include <optional>

// Reads a text file for the text viewer: the whole file as strict UTF-8, off the UI thread.
// Files come from peers as well as from the user, so the read is capped (a huge file gets an
// error instead of filling the memory and freezing the window) and bytes that are not UTF-8 are
// an error, never replaced.
class TextFileLoader {
 public:
  struct Content {
    std::optional<QString> text;  // set on success
    QString error;                // why it failed, otherwise empty
  };

  static constexpr qint64 kMaxBytes = 16 * 1024 * 1024;

  // The file read on a worker thread; the future never fails.
  static QFuture<Content> load(const QString& path, qint64 maxBytes = kMaxBytes);
  // The same read on the calling thread.
  static Content read(const QString& path, qint64 maxBytes = kMaxBytes);

  // Strict UTF-8: overlong forms, surrogates, code points past U+10FFFF and cut sequences are
  // errors; `error` then names the byte offset. A leading byte-order mark is dropped.
  static std::optional<QString> decodeUtf8(const QByteArray& bytes, QString* error = nullptr);
};
