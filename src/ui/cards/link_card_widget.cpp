/*
 * Shows one URL as a bordered card that moves through two states: a waiting row (link glyph, host,
 * spinner) built in the constructor, then the preview built when the card state's preview future
 * finishes. A preview that names an image starts a second fetch; the loaded image is kept in
 * image_ and placed as a cover above the text, so any later rebuild keeps it. Left clicks shorter
 * than kLongPressMs open the URL, while a held press or the context menu opens a bottom sheet with
 * a copy action. Palette changes rebuild whichever state is current.
 */
#include "ui/cards/link_card_widget.h"

#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "ui/l10n/app_localizations.h"
#include "core/platform/clipboard_service.h"
#include "core/links/link_image_loader.h"
#include "ui/kit/app_theme.h"
#include "ui/kit/bottom_sheet.h"
#include "ui/kit/busy_spinner.h"
#include "ui/kit/elided_label.h"
#include "ui/cards/memo_card_state.h"
#include "ui/kit/icons/icons.h"
#include "ui/kit/message_bar.h"

namespace {

// Corner radius of the card's border; the cover image uses one less because it sits inside the 1
// px border.
constexpr qreal kRadius = 8;
constexpr int kCopiedMs = 1000;

// Interpolates each channel linearly and drops alpha: with a white surface, a black on-surface and
// t = 0.2, each channel is 0.8.
QColor mix(const QColor& a, const QColor& b, qreal t) {
  return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                          a.blueF() + (b.blueF() - a.blueF()) * t);
}

// The theme has no surface-container-low and outline-variant roles: both are shades between
// surface and on-surface, as in the monochrome themes' other containers.
QColor surfaceContainerLow() { return mix(AppTheme::current().surface, AppTheme::current().onSurface, 0.04); }
QColor outlineVariant() { return mix(AppTheme::current().surface, AppTheme::current().onSurface, 0.2); }

// The pixmap is rendered at the parent's device pixel ratio, so it stays sharp on high-density
// screens.
QLabel* glyph(QWidget* parent, Icons::Name name, int size, const QColor& color) {
  auto* l = new QLabel(parent);
  l->setFixedSize(size, size);
  l->setPixmap(Icons::pixmap(name, color, size, parent->devicePixelRatioF()));
  return l;
}

// The preview image: full width, 160 px high, scaled to cover, top corners rounded.
class CoverImage : public QWidget {
 public:
  // Mouse events pass through to the card, so a click on the image still opens the URL or starts a
  // long press.
  CoverImage(QImage image, QWidget* parent) : QWidget(parent), image_(std::move(image)) {
    setFixedHeight(LinkCardWidget::kImageHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  // The clip has rounded top corners and square bottom ones and reaches one pixel past the right
  // and bottom edges, because rect()'s right and bottom are the last pixel, not one past it.
  void paintEvent(QPaintEvent*) override {
    if (image_.isNull()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF r = rect();
    const qreal radius = kRadius - 1;
    QPainterPath clip;
    clip.moveTo(r.left(), r.bottom() + 1);
    clip.lineTo(r.left(), r.top() + radius);
    clip.arcTo(QRectF(r.left(), r.top(), 2 * radius, 2 * radius), 180, -90);
    clip.lineTo(r.right() + 1 - radius, r.top());
    clip.arcTo(QRectF(r.right() + 1 - 2 * radius, r.top(), 2 * radius, 2 * radius), 90, -90);
    clip.lineTo(r.right() + 1, r.bottom() + 1);
    clip.closeSubpath();
    p.setClipPath(clip);
    // Scales to cover one pixel more than the widget, then centers the result so the overflow is
    // cut off evenly. A 400x200 image in a 300x160 widget covers 301x161 at factor 0.805, giving
    // 322x161, with about 11 px cut from each side.
    const QSizeF cover = QSizeF(image_.size()).scaled(r.size() + QSizeF(1, 1), Qt::KeepAspectRatioByExpanding);
    const QRectF target(r.center().x() - cover.width() / 2, r.center().y() - cover.height() / 2, cover.width(),
                        cover.height());
    p.drawImage(target, image_);
  }

 private:
  QImage image_;
};

}  // namespace

// Without a card no fetch starts, so the waiting row stays and isLoading() remains true.
LinkCardWidget::LinkCardWidget(MemoCardState* card, const QString& url, QWidget* parent)
    : QWidget(parent), card_(card), url_(url), host_(hostOf(url)) {
  setObjectName(QStringLiteral("linkCard"));
  setCursor(Qt::PointingHandCursor);
  column_ = new QVBoxLayout(this);
  // The 1 px margin keeps child widgets off the border drawn in paintEvent.
  column_->setContentsMargins(1, 1, 1, 1);  // inside the border
  column_->setSpacing(0);
  longPress_.setSingleShot(true);
  longPress_.setInterval(kLongPressMs);
  // When the timer fires while the button is still held, the menu opens and the flag tells the
  // later release not to open the URL.
  connect(&longPress_, &QTimer::timeout, this, [this] {
    longPressed_ = true;
    showMenu();
  });

  // A failed or empty fetch falls back to a default preview, so the card still leaves the waiting
  // state and shows at least the host. Only after the text is shown does an image fetch start.
  connect(&previewWatcher_, &QFutureWatcherBase::finished, this, [this] {
    const QFuture<LinkPreviewData> f = previewWatcher_.future();
    preview_ = f.isValid() && f.resultCount() > 0 ? f.result() : LinkPreviewData{};
    loading_ = false;
    showPreview();
    emit previewShown();
    const QString imageUrl = preview_.imageUrl.value_or(QString());
    if (!imageUrl.isEmpty()) {
      imagePending_ = true;
      imageWatcher_.setFuture(LinkImageLoader::load(imageUrl));
    }
  });
  // The image goes in at index 0, above the text layout built by showPreview. imageShown is
  // emitted even when no image was loaded, so listeners always hear when the attempt ends.
  connect(&imageWatcher_, &QFutureWatcherBase::finished, this, [this] {
    const QFuture<QImage> f = imageWatcher_.future();
    image_ = f.resultCount() > 0 ? f.result() : QImage();
    imagePending_ = false;
    if (!image_.isNull()) {
      imageView_ = new CoverImage(image_, this);
      column_->insertWidget(0, imageView_);
    }
    emit imageShown();
  });

  showWaiting();
  if (card_) previewWatcher_.setFuture(card_->linkPreview(url_));
}

QString LinkCardWidget::hostOf(const QString& url) {
  const QUrl parsed(url);
  if (parsed.isValid() && !parsed.host().isEmpty()) return parsed.host();
  return url;
}

// Empties nested layouts only one level down, which is as deep as showWaiting and showPreview
// build. imageView_ is reset because its widget was just deleted.
void LinkCardWidget::clearContent() {
  while (QLayoutItem* item = column_->takeAt(0)) {
    if (QWidget* w = item->widget()) delete w;
    if (QLayout* l = item->layout()) {
      while (QLayoutItem* inner = l->takeAt(0)) {
        delete inner->widget();
        delete inner;
      }
    }
    delete item;
  }
  imageView_ = nullptr;
}

void LinkCardWidget::showWaiting() {
  clearContent();
  const ThemeColors& c = AppTheme::current();
  auto* row = new QHBoxLayout();
  row->setContentsMargins(10, 10, 10, 10);
  row->setSpacing(8);
  row->addWidget(glyph(this, Icons::Name::link, 16, c.onSurfaceVariant));
  auto* host = new ElidedLabel(this);
  host->setObjectName(QStringLiteral("host"));
  host->setPixelSize(13);
  host->setColor(c.onSurfaceVariant);
  host->setText(host_);
  row->addWidget(host, 1);
  auto* spinner = new BusySpinner(14, 2, this);
  spinner->setColor(c.onSurfaceVariant);
  row->addWidget(spinner);
  column_->addLayout(row);
}

// Used both when the preview arrives and on palette changes. image_ is empty on the first call and
// set on later ones, so the cover comes first only on a rebuild.
void LinkCardWidget::showPreview() {
  clearContent();
  const ThemeColors& c = AppTheme::current();
  if (!image_.isNull()) {
    imageView_ = new CoverImage(image_, this);
    column_->addWidget(imageView_);
  }
  auto* text = new QVBoxLayout();
  text->setContentsMargins(10, 8, 10, 8);
  text->setSpacing(0);
  const QString titleText = preview_.title.value_or(QString());
  const QString descriptionText = preview_.description.value_or(QString());
  if (!titleText.isEmpty()) {
    auto* title = new ElidedLabel(this);
    title->setObjectName(QStringLiteral("title"));
    title->setPixelSize(14, QFont::DemiBold);
    title->setColor(c.onSurface);
    title->setText(titleText);
    text->addWidget(title);
  }
  if (!descriptionText.isEmpty()) {
    if (!titleText.isEmpty()) text->addSpacing(2);
    auto* description = new ElidedLabel(this);
    description->setObjectName(QStringLiteral("description"));
    description->setPixelSize(12);
    description->setColor(c.onSurfaceVariant);
    description->setText(descriptionText);
    text->addWidget(description);
  }
  // When neither title nor description is present, the domain row is the only text. It falls back
  // to the parsed host when the preview has no domain.
  text->addSpacing(2);
  auto* domainRow = new QHBoxLayout();
  domainRow->setSpacing(4);
  domainRow->addWidget(glyph(this, Icons::Name::link, 14, c.onSurfaceVariant));
  auto* domain = new ElidedLabel(this);
  domain->setObjectName(QStringLiteral("domain"));
  domain->setPixelSize(12);
  domain->setColor(c.onSurfaceVariant);
  domain->setText(preview_.domain.isEmpty() ? host_ : preview_.domain);
  domainRow->addWidget(domain, 1);
  text->addLayout(domainRow);
  column_->addLayout(text);
}

// The rect is inset by half a pixel so the 1 px antialiased border falls on whole pixels instead
// of blurring across two.
void LinkCardWidget::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(outlineVariant(), 1));
  p.setBrush(surfaceContainerLow());
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
}

// StrictMode rejects malformed URLs. Any scheme other than http or https is ignored without
// feedback.
void LinkCardWidget::openUrl() {
  const QUrl target(url_, QUrl::StrictMode);
  const QString scheme = target.scheme().toLower();
  if (!target.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) return;
  QDesktopServices::openUrl(target);
}

// Each left press restarts the long-press timer and clears the flag from any earlier press.
// Accepting the press makes the release come to this widget.
void LinkCardWidget::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QWidget::mousePressEvent(event);
    return;
  }
  longPressed_ = false;
  longPress_.start();
  event->accept();
}

void LinkCardWidget::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QWidget::mouseReleaseEvent(event);
    return;
  }
  // A release counts as long when the timer has already fired or is not running. For example, a
  // release after 200 ms finds the timer active and opens the URL, but only if the pointer is
  // still inside the card. A release after 600 ms follows the menu and opens nothing.
  const bool wasLong = longPressed_ || !longPress_.isActive();
  longPress_.stop();
  if (!wasLong && rect().contains(event->position().toPoint())) openUrl();
  longPressed_ = false;
}

void LinkCardWidget::contextMenuEvent(QContextMenuEvent* event) {
  event->accept();
  showMenu();
}

// The action captures a copy of the URL and a guarded pointer to the window, not this card, so it
// still copies when the card is gone. The copied notice is skipped when the window is gone.
void LinkCardWidget::showMenu() {
  QWidget* host = window();
  auto* sheet = new BottomSheet(host);
  sheet->setObjectName(QStringLiteral("linkCardMenu"));
  const QString url = url_;
  QPointer<QWidget> anchor(host);
  sheet->addAction(QStringLiteral("copyUrl"), Icons::icon(Icons::Name::copy, AppTheme::current().onSurface),
                   AppLocalizations::of(this).copyUrl(), [url, anchor] {
                     ClipboardService::setText(url);
                     if (!anchor) return;
                     if (MessageBar* bar = MessageBar::show(anchor, AppLocalizations::of(anchor).copied()))
                       bar->hideAfter(kCopiedMs);
                   });
  sheet->openAtBottom();
}

// Colors are read when the rows are built, so a new palette needs the current state built again.
void LinkCardWidget::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::PaletteChange) {
    if (loading_) showWaiting();
    else showPreview();
  }
}
