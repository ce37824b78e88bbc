#include "ui/composer/attachment_tile.h"

#include <QFileInfo>
#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QTextLayout>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <vector>

#include "core/composer/composer_attachments.h"
#include "core/media/media_service.h"
#include "core/store/path_service.h"
#include "ui/kit/app_theme.h"
#include "ui/kit/icons/icons.h"

namespace {

constexpr qreal kRadius = 8;

// One pass of a box blur of radius r along rows (horizontal) or columns, on premultiplied ARGB.
void boxBlur(QImage& img, int r, bool horizontal) {
  if (r <= 0) return;
  const int w = img.width();
  const int h = img.height();
  const int lines = horizontal ? h : w;
  const int len = horizontal ? w : h;
  std::vector<QRgb> line(static_cast<size_t>(len));
  const int window = 2 * r + 1;
  for (int l = 0; l < lines; ++l) {
    for (int i = 0; i < len; ++i) {
      line[static_cast<size_t>(i)] =
          horizontal ? reinterpret_cast<const QRgb*>(img.constScanLine(l))[i]
                     : reinterpret_cast<const QRgb*>(img.constScanLine(i))[l];
    }
    int sums[4] = {0, 0, 0, 0};
    const auto at = [&](int i) { return line[static_cast<size_t>(std::clamp(i, 0, len - 1))]; };
    for (int i = -r; i <= r; ++i) {
      const QRgb c = at(i);
      sums[0] += qAlpha(c), sums[1] += qRed(c), sums[2] += qGreen(c), sums[3] += qBlue(c);
    }
    for (int i = 0; i < len; ++i) {
      const QRgb out = qRgba(sums[1] / window, sums[2] / window, sums[3] / window, sums[0] / window);
      if (horizontal) {
        reinterpret_cast<QRgb*>(img.scanLine(l))[i] = out;
      } else {
        reinterpret_cast<QRgb*>(img.scanLine(i))[l] = out;
      }
      const QRgb add = at(i + r + 1);
      const QRgb sub = at(i - r);
      sums[0] += qAlpha(add) - qAlpha(sub);
      sums[1] += qRed(add) - qRed(sub);
      sums[2] += qGreen(add) - qGreen(sub);
      sums[3] += qBlue(add) - qBlue(sub);
    }
  }
}

// A Gaussian blur of the given sigma, approximated by three box blurs in each direction.
void gaussianBlur(QImage& img, double sigma) {
  // Box width for three passes: w = sqrt(12 sigma^2 / 3 + 1).
  const int r = std::max(1, static_cast<int>(std::lround((std::sqrt(4.0 * sigma * sigma + 1.0) - 1.0) / 2.0)));
  for (int i = 0; i < 3; ++i) {
    boxBlur(img, r, true);
    boxBlur(img, r, false);
  }
}

}  // namespace

AttachmentTile::AttachmentTile(const ComposerMediaItem& item, bool secured, QWidget* parent)
    : QWidget(parent), item_(item), secured_(secured) {
  setFixedSize(kSize, kSize);
  // File names come from outside: escaped, so a tooltip never renders them as markup.
  setToolTip(QStringLiteral("<qt>") + displayFileName(item_.path).toHtmlEscaped() + QStringLiteral("</qt>"));
  pressTimer_ = new QTimer(this);
  pressTimer_->setSingleShot(true);
  pressTimer_->setInterval(kLongPressMs);
  connect(pressTimer_, &QTimer::timeout, this, [this] {
    longPressFired_ = true;
    emit longPressed();
  });

  if (item_.type == QLatin1String(ComposerAttachments::kImage)) {
    QString absolute;
    try {
      absolute = PathService::resolveMedia(MediaKind::image, item_.path);
    } catch (const std::exception&) {
      // A stored path outside the data folder is never opened; the tile shows as broken.
    }
    if (!absolute.isEmpty()) {
      QImageReader reader(absolute);
      reader.setAutoTransform(true);
      const QSize full = reader.size();
      const qreal dpr = devicePixelRatioF();
      const QSize target = QSize(kSize, kSize) * dpr;
      if (full.isValid() && (full.width() > target.width() * 2 || full.height() > target.height() * 2)) {
        reader.setScaledSize(full.scaled(target * 2, Qt::KeepAspectRatioByExpanding));
      }
      image_ = reader.read();
    }
    broken_ = image_.isNull();
  }
}

QString AttachmentTile::displayFileName(const QString& storedPath) {
  static const QRegularExpression importPrefix(QStringLiteral("^[0-9]+_"));
  // Paths stored by Windows devices use "\\".
  const qsizetype cut = std::max(storedPath.lastIndexOf(QLatin1Char('/')), storedPath.lastIndexOf(QLatin1Char('\\')));
  QString name = storedPath.mid(cut + 1);
  name.remove(importPrefix);
  return name;
}

QRect AttachmentTile::closeBadgeRect() const { return QRect(kSize - 22, 2, 20, 20); }

void AttachmentTile::paintContent(QPainter& p) const {
  const ThemeColors& colors = AppTheme::current();
  const QRectF box(0, 0, kSize, kSize);
  QPainterPath clip;
  clip.addRoundedRect(box, kRadius, kRadius);
  p.setClipPath(clip);
  p.fillRect(box, colors.surfaceContainerHighest);

  const QString& type = item_.type;
  if (type == QLatin1String(ComposerAttachments::kImage)) {
    if (broken_) {
      p.fillRect(box, QColor(0x9E, 0x9E, 0x9E));
      Icons::paint(p, Icons::Name::brokenImage, QRectF(26, 26, 28, 28), QColor(0x42, 0x42, 0x42));
    } else {
      // Scaled to cover the tile, centred.
      const QSizeF s = QSizeF(image_.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
      const QRectF target((kSize - s.width()) / 2, (kSize - s.height()) / 2, s.width(), s.height());
      p.setRenderHint(QPainter::SmoothPixmapTransform);
      p.drawImage(target, image_);
    }
  } else if (type == QLatin1String(ComposerAttachments::kVideo)) {
    Icons::paint(p, Icons::Name::videocam, QRectF(24, 24, 32, 32), colors.onSurface);
  } else if (type == QLatin1String(ComposerAttachments::kAudio)) {
    Icons::paint(p, Icons::Name::musicNote, QRectF(24, 24, 32, 32), colors.onSurface);
  } else if (type == QLatin1String(ComposerAttachments::kFile)) {
    const QString ext = MediaService::getFileExtension(item_.path).toLower();
    Icons::paint(p, Icons::forFileKind(MediaService::getFileIcon(ext)), QRectF(26, 8, 28, 28), colors.onSurface);
    QFont f = p.font();
    f.setPixelSize(10);
    p.setFont(f);
    p.setPen(colors.onSurface);
    const QFontMetricsF fm(f);
    const QRectF textBox(4, 40, kSize - 8, kSize - 42);
    QTextLayout layout(displayFileName(item_.path), f);
    QTextOption option(Qt::AlignHCenter);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList lines;
    for (int i = 0; i < 2; ++i) {
      QTextLine line = layout.createLine();
      if (!line.isValid()) break;
      line.setLineWidth(textBox.width());
      lines.append(layout.text().mid(line.textStart(), i == 0 ? line.textLength() : -1));
    }
    layout.endLayout();
    for (int i = 0; i < lines.size(); ++i) {
      const QString text = i == 1 ? fm.elidedText(lines.at(i), Qt::ElideRight, textBox.width()) : lines.at(i);
      p.drawText(QRectF(textBox.left(), textBox.top() + i * fm.lineSpacing(), textBox.width(), fm.lineSpacing()),
                 Qt::AlignHCenter, text);
    }
  }
  // Any other kind: the empty tile.
}

void AttachmentTile::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (secured_) {
    const qreal dpr = devicePixelRatioF();
    QImage layer(QSize(kSize, kSize) * dpr, QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(dpr);
    layer.fill(Qt::transparent);
    {
      QPainter lp(&layer);
      lp.setRenderHint(QPainter::Antialiasing);
      paintContent(lp);
    }
    gaussianBlur(layer, kBlurSigma * dpr);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), kRadius, kRadius);
    p.setClipPath(clip);
    p.drawImage(QRectF(rect()), layer);
    p.fillRect(rect(), QColor(0, 0, 0, 40));
    p.setClipping(false);
    Icons::paint(p, Icons::Name::lockOutline, QRectF(28, 28, 24, 24), Qt::white);
  } else {
    paintContent(p);
    p.setClipping(false);
  }

  const QRectF badge = closeBadgeRect();
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 0, 0, 140));
  p.drawEllipse(badge.adjusted(2, 2, -2, -2));
  Icons::paint(p, Icons::Name::close, badge.adjusted(4, 4, -4, -4), Qt::white);
}

void AttachmentTile::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  longPressFired_ = false;
  if (!closeBadgeRect().contains(event->position().toPoint())) pressTimer_->start();
}

void AttachmentTile::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  pressTimer_->stop();
  if (longPressFired_) {
    longPressFired_ = false;
    return;
  }
  if (closeBadgeRect().contains(event->position().toPoint())) emit closeClicked();
}
