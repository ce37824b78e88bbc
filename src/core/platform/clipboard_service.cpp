/*
 * Wraps the Qt clipboard for reading images, local files and text, and for writing text, images
 * and secrets. Each call first gets the clipboard through a helper that yields null outside a
 * QGuiApplication, and every method turns that null into none or false. setSecretText keeps only a
 * salted SHA-256 of the secret. A single-shot timer later clears the clipboard, but only if it
 * still carries the password hint and text with the same hash.
 */
#include "core/platform/clipboard_service.h"

#include <QBuffer>
#include <QClipboard>
#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QTimer>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QUrl>

namespace {

QClipboard* _clipboard() {
  // QGuiApplication::clipboard needs a GUI application, so a plain QCoreApplication, or no
  // application at all, gives null here.
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return nullptr;
  return QGuiApplication::clipboard();
}

const QMimeData* _mimeData() {
  QClipboard* clipboard = _clipboard();
  return clipboard ? clipboard->mimeData() : nullptr;
}

const QString kPasswordHint = QStringLiteral("x-kde-passwordManagerHint");

// Tells a secret on the clipboard again without keeping it: a hash under a salt of this run.
QByteArray _fingerprint(const QString& text) {
  // The salt is 32 random bytes drawn once per process, filled as eight 32-bit words, so
  // fingerprints match only within the same run.
  static const QByteArray salt = [] {
    QByteArray s(32, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(s.data()), s.size() / 4);
    return s;
  }();
  QCryptographicHash hash(QCryptographicHash::Sha256);
  hash.addData(salt);
  // Hashes the raw UTF-16 code units, two bytes each, so equal texts give equal hashes with no
  // encoding step.
  hash.addData(QByteArrayView(reinterpret_cast<const char*>(text.utf16()), text.size() * 2));
  return hash.result();
}

}  // namespace

std::optional<QByteArray> ClipboardService::getClipboardImage() {
  const QMimeData* mime = _mimeData();
  if (!mime) return std::nullopt;
  // PNG data the clipboard offers is returned as is. Otherwise the image is decoded and re-encoded
  // to PNG in memory, and any failure in that step gives none.
  if (mime->hasFormat(QStringLiteral("image/png"))) {
    const QByteArray png = mime->data(QStringLiteral("image/png"));
    if (!png.isEmpty()) return png;
  }
  if (!mime->hasImage()) return std::nullopt;
  const QImage image = qvariant_cast<QImage>(mime->imageData());
  if (image.isNull()) return std::nullopt;
  QByteArray png;
  QBuffer buffer(&png);
  if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG") || png.isEmpty())
    return std::nullopt;
  return png;
}

std::optional<QStringList> ClipboardService::getClipboardFiles() {
  const QMimeData* mime = _mimeData();
  if (!mime || !mime->hasUrls()) return std::nullopt;
  QStringList paths;
  for (const QUrl& url : mime->urls())
    if (url.isLocalFile() && !url.toLocalFile().isEmpty()) paths.append(url.toLocalFile());
  if (paths.isEmpty()) return std::nullopt;
  return paths;
}

std::optional<QString> ClipboardService::getClipboardText() {
  const QMimeData* mime = _mimeData();
  if (!mime || !mime->hasText()) return std::nullopt;
  const QString text = mime->text();
  if (text.isEmpty()) return std::nullopt;
  return text;
}

bool ClipboardService::setText(const QString& text) {
  QClipboard* clipboard = _clipboard();
  if (!clipboard) return false;
  clipboard->setText(text);
  return true;
}

bool ClipboardService::setSecretText(const QString& text, int clearAfterMs) {
  QClipboard* clipboard = _clipboard();
  if (!clipboard) return false;
  auto* mime = new QMimeData;
  mime->setText(text);
  mime->setData(kPasswordHint, QByteArrayLiteral("secret"));
#ifdef Q_OS_WIN
  const QByteArray zero(4, '\0');  // a DWORD 0
  mime->setData(QStringLiteral("application/x-qt-windows-mime;value=\"ExcludeClipboardContentFromMonitorProcessing\""), zero);
  mime->setData(QStringLiteral("application/x-qt-windows-mime;value=\"CanIncludeInClipboardHistory\""), zero);
  mime->setData(QStringLiteral("application/x-qt-windows-mime;value=\"CanUploadToCloudClipboard\""), zero);
#endif
  clipboard->setMimeData(mime);
  const QByteArray fingerprint = _fingerprint(text);
  // The timer's context object is the clipboard, so the callback is dropped if the clipboard is
  // destroyed. Comparing hashes rather than mere presence means a different text copied meanwhile
  // is left alone.
  QTimer::singleShot(clearAfterMs, clipboard, [fingerprint] {
    QClipboard* c = _clipboard();
    const QMimeData* now = c ? c->mimeData() : nullptr;
    if (!now || !now->hasFormat(kPasswordHint) || !now->hasText()) return;
    if (_fingerprint(now->text()) == fingerprint) c->clear();
  });
  return true;
}

bool ClipboardService::setImageBytes(const QByteArray& bytes) {
  QClipboard* clipboard = _clipboard();
  if (!clipboard) return false;
  QImage image;
  if (!image.loadFromData(bytes)) return false;
  clipboard->setImage(image);
  return true;
}
