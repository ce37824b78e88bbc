/*
 * Draws one composer attachment as a square, rounded tile. A picture is decoded off the UI thread;
 * video and audio are shown as icons; any other file gets a file icon with its name on up to two
 * lines. A close badge sits in the top-right corner. A secured tile is drawn blurred under a dark
 * veil with a lock: pictures ask the loader for the blurred form, and other kinds blur their own
 * drawing once into veiledLayer_. A generation counter drops loader results that arrive after the
 * secured mark changed. A long press toggles through longPressed and swallows the click that
 * follows; a release on the badge emits closeClicked.
 */
#include "ui/composer/attachment_tile.h"

#include <QFileInfo>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QTextLayout>
#include <QTimer>
#include <algorithm>

#include "core/composer/composer_attachments.h"
#include "core/media/card_image_loader.h"
#include "core/media/gaussian_blur.h"
#include "core/media/media_service.h"
#include "core/store/path_service.h"
#include "ui/kit/app_theme.h"
#include "ui/kit/icons/icons.h"

namespace {

constexpr qreal kRadius = 8;
}  // namespace

AttachmentTile::AttachmentTile(const ComposerMediaItem& item, bool secured, QWidget* parent)
    : QWidget(parent), item_(item), secured_(secured) {
  setFixedSize(kSize, kSize);
  // File names come from outside: escaped, so a tooltip never renders them as markup.
  setToolTip(QStringLiteral("<qt>") + displayFileName(item_.path).toHtmlEscaped() + QStringLiteral("</qt>"));
  // A press held kLongPressMs without a release fires longPressed.
  pressTimer_ = new QTimer(this);
  pressTimer_->setSingleShot(true);
  pressTimer_->setInterval(kLongPressMs);
  connect(pressTimer_, &QTimer::timeout, this, [this] {
    longPressFired_ = true;
    emit longPressed();
  });

  // Only pictures are decoded; every other kind is drawn from icons in paintContent.
  if (isImage()) loadImage();
}

void AttachmentTile::loadImage() {
  loaded_ = false;
  QString absolute;
  try {
    absolute = PathService::resolveMedia(MediaKind::image, item_.path);
  } catch (const std::exception&) {
    // A stored path outside the data folder is never opened; the tile shows as broken.
  }
  // An empty or rejected path marks the tile broken and finished, and no load is started.
  if (absolute.isEmpty()) {
    broken_ = true;
    loaded_ = true;
    return;
  }
  // Decoded off the UI thread at the tile's size; a secured tile asks for the blurred form, so its
  // plain pixels never reach this thread.
  const qreal dpr = devicePixelRatioF();
  CardImageLoader::Request request;
  request.path = absolute;
  // The box is in device pixels: at a ratio of 2 the loader is asked for twice the tile size in
  // each direction.
  request.box = QSize(kSize, kSize) * dpr;
  request.blurred = secured_;
  request.blurSigma = kBlurSigma;
  request.devicePixelRatio = dpr;
  // Each load takes a new number, and only the newest load's result is kept.
  const quint64 generation = ++loadGeneration_;
  CardImageLoader::load(request).then(this, [this, generation](const CardImageLoader::Result& r) {
    // A result asked for before the secured mark changed is not the form drawn now.
    if (generation != loadGeneration_) return;
    image_ = r.image;
    broken_ = image_.isNull();
    loaded_ = true;
    // The picture may now be broken, and a secured broken tile draws through the veil, so the old
    // veil is dropped.
    veiledLayer_ = QImage();
    update();
  });
}

void AttachmentTile::setSecured(bool secured) {
  if (secured == secured_) return;
  secured_ = secured;
  // The veil is rebuilt lazily the next time a secured tile that uses it is painted.
  veiledLayer_ = QImage();
  // A picture is decoded again in the form it is drawn in (a secured one only ever blurred).
  if (isImage() && !broken_) {
    image_ = QImage();
    loadImage();
  }
  update();
}

QString AttachmentTile::displayFileName(const QString& storedPath) {
  // A leading run of digits and an underscore is removed, for example "1712_photo.jpg" becomes
  // "photo.jpg".
  static const QRegularExpression importPrefix(QStringLiteral("^[0-9]+_"));
  // Paths stored by Windows devices use "\\".
  const qsizetype cut = std::max(storedPath.lastIndexOf(QLatin1Char('/')), storedPath.lastIndexOf(QLatin1Char('\\')));
  QString name = storedPath.mid(cut + 1);
  name.remove(importPrefix);
  return name;
}

// A 20 x 20 square, 2 px in from the top and right edges.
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
    } else if (!image_.isNull()) {
      // Already cover-fitted to the tile by the loader.
      p.setRenderHint(QPainter::SmoothPixmapTransform);
      p.drawImage(box, image_);
    }
  } else if (type == QLatin1String(ComposerAttachments::kVideo)) {
    Icons::paint(p, Icons::Name::videocam, QRectF(24, 24, 32, 32), colors.onSurface);
  } else if (type == QLatin1String(ComposerAttachments::kAudio)) {
    Icons::paint(p, Icons::Name::musicNote, QRectF(24, 24, 32, 32), colors.onSurface);
  } else if (type == QLatin1String(ComposerAttachments::kFile)) {
    // The lower-cased extension chooses the file-kind icon.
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
    // At most two lines are made. The second takes the rest of the text (length -1) and is elided
    // at the right, so a long name ends in an ellipsis.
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
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), kRadius, kRadius);
    p.setClipPath(clip);
    // A loaded, unbroken picture is already blurred by the loader; anything else is drawn from the
    // blurred copy of its own drawing.
    if (isImage() && !broken_) {
      // The loader's blurred form.
      paintContent(p);
    } else {
      p.drawImage(QRectF(rect()), veiledLayer());
    }
    p.fillRect(rect(), QColor(0, 0, 0, 40));
    // Clipping is turned off before the lock and the badge, so the rounded corner never cuts the
    // badge.
    p.setClipping(false);
    Icons::paint(p, Icons::Name::lockOutline, QRectF(28, 28, 24, 24), Qt::white);
  } else {
    paintContent(p);
    p.setClipping(false);
  }

  // The badge is drawn in every state, on top of everything else.
  const QRectF badge = closeBadgeRect();
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 0, 0, 140));
  p.drawEllipse(badge.adjusted(2, 2, -2, -2));
  Icons::paint(p, Icons::Name::close, badge.adjusted(4, 4, -4, -4), Qt::white);
}

bool AttachmentTile::isImage() const { return item_.type == QLatin1String(ComposerAttachments::kImage); }

// The blurred drawing of a secured tile that is not a picture (an icon, a file name), made once.
const QImage& AttachmentTile::veiledLayer() {
  const qreal dpr = devicePixelRatioF();
  // Rebuilt when it is empty or when the tile's device pixel ratio differs from the ratio the
  // layer was made at.
  if (veiledLayer_.isNull() || veiledLayer_.devicePixelRatio() != dpr) {
    QImage layer(QSize(kSize, kSize) * dpr, QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(dpr);
    layer.fill(Qt::transparent);
    {
      QPainter lp(&layer);
      lp.setRenderHint(QPainter::Antialiasing);
      paintContent(lp);
    }
    // Sigma is scaled by the ratio, so the blur spans the same number of logical pixels on every
    // screen.
    veiledLayer_ = GaussianBlur::apply(layer, kBlurSigma * dpr);
    veiledLayer_.setDevicePixelRatio(dpr);
  }
  return veiledLayer_;
}

void AttachmentTile::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // A palette change is treated as a theme change: the veil holds the old colours of paintContent,
  // so it is dropped.
  if (event->type() == QEvent::PaletteChange) {
    veiledLayer_ = QImage();
    update();
  }
}

void AttachmentTile::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  longPressFired_ = false;
  // A press on the badge starts no timer, so holding the badge never toggles secured.
  if (!closeBadgeRect().contains(event->position().toPoint())) pressTimer_->start();
}

void AttachmentTile::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  pressTimer_->stop();
  // The long press has already acted, so this release emits nothing.
  if (longPressFired_) {
    longPressFired_ = false;
    return;
  }
  // Only a release that lands on the badge closes the tile.
  if (closeBadgeRect().contains(event->position().toPoint())) emit closeClicked();
}
