/*
 * Shows, above a quoting memo's body, an arrow icon and the stored quote preview, or a muted
 * "deleted" line when the quoted memo can no longer be found, and paints a thin divider beneath.
 * refresh alone decides between the two looks. It runs at construction, on every show, on language
 * or palette changes, whenever the card's revealed state changes, and again on release before
 * navigating. Press and release together make the tap: the press is kept only when navigation is
 * possible, and the release navigates, through the card's onQuoteNavigate callback, to the memo
 * found at that moment.
 */
#include "ui/cards/quoted_memo_header.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "ui/l10n/app_localizations.h"
#include "core/store/boxwell_service.h"
#include "ui/kit/app_theme.h"
#include "ui/kit/elided_label.h"
#include "ui/cards/memo_card_state.h"
#include "ui/kit/icons/icons.h"

namespace {

// Scales the colour's existing alpha rather than replacing it: a colour at alpha 0.8 with opacity
// 0.5 ends at 0.4.
QColor withOpacity(QColor c, qreal opacity) {
  c.setAlphaF(c.alphaF() * opacity);
  return c;
}

// Height of the empty band kept below the row for the divider; paintEvent draws the line through
// its middle.
constexpr int kDividerBand = 12;

}  // namespace

QuotedMemoHeader::QuotedMemoHeader(MemoCardState* card, QWidget* parent) : QWidget(parent), card_(card) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, kDividerBand);  // the divider is painted in the band
  column->setSpacing(0);
  auto* row = new QHBoxLayout();
  row->setContentsMargins(4, 8, 4, 8);
  row->setSpacing(4);
  icon_ = new QLabel(this);
  icon_->setFixedSize(14, 14);
  text_ = new ElidedLabel(this);
  text_->setObjectName(QStringLiteral("quoteText"));
  text_->setMaxLines(2);
  row->addWidget(icon_, 0, Qt::AlignTop);
  row->addWidget(text_, 1);
  column->addLayout(row);
  if (card_) connect(card_, &MemoCardState::revealedChanged, this, &QuotedMemoHeader::refresh);
  refresh();
}

MemoPtr QuotedMemoHeader::lookUp(const QString& quotedMemoId) {
  if (quotedMemoId.isEmpty()) return nullptr;
  // Store errors are logged and treated as a missing memo, so the header falls back to the deleted
  // look instead of passing the exception on.
  try {
    if (MemoPtr m = BoxwellService::getMemoById(quotedMemoId)) return m;
    // An edit stores a new version under a new id that keeps the first version's id as origin.
    return BoxwellService::findMemoByOriginId(quotedMemoId);
  } catch (const std::exception& e) {
    qDebug("[QuotedMemoHeader] lookUp error: %s", e.what());
    return nullptr;
  }
}

QString QuotedMemoHeader::shownText() const { return text_->text(); }

void QuotedMemoHeader::refresh() {
  const MemoPtr memo = card_ ? card_->memo() : nullptr;
  // Looked up on every call, so a quoted memo deleted since construction switches this header to
  // the deleted look. The shown text comes from the quoting memo's stored preview, not from the
  // target's current content.
  target_ = memo && memo->quotedMemoId ? lookUp(*memo->quotedMemoId) : nullptr;
  const ThemeColors& c = AppTheme::current();
  const qreal dpr = devicePixelRatioF();
  if (target_) {
    text_->setPixelSize(13);
    text_->setColor(c.onSurfaceVariant);
    text_->setText(memo->quotedMemoPreview.value_or(QString()));
    icon_->setPixmap(Icons::pixmap(Icons::Name::quoteArrow, withOpacity(c.onSurfaceVariant, 0.7), 14, dpr));
    // target_ is set only when card_ was non-null, so card_ can be dereferenced here.
    setCursor(card_->onQuoteNavigate ? Qt::PointingHandCursor : Qt::ArrowCursor);
  } else {
    text_->setPixelSize(13, QFont::Normal, true);
    text_->setColor(withOpacity(c.onSurfaceVariant, 0.5));
    text_->setText(AppLocalizations::of(this).deletedMemo());
    icon_->setPixmap(Icons::pixmap(Icons::Name::quoteArrow, withOpacity(c.onSurfaceVariant, 0.4), 14, dpr));
    unsetCursor();
  }
  update();
}

void QuotedMemoHeader::paintEvent(QPaintEvent*) {
  QPainter p(this);
  QPen pen(withOpacity(AppTheme::current().onSurfaceVariant, 0.3));
  pen.setWidthF(0.5);
  p.setPen(pen);
  // For a header 60 high the line sits at y = 54, the centre of the 12-pixel band.
  const qreal y = height() - kDividerBand / 2.0;
  p.drawLine(QPointF(0, y), QPointF(width(), y));
}

void QuotedMemoHeader::mousePressEvent(QMouseEvent* event) {
  // Only a header that leads somewhere takes the press; otherwise the card gets it.
  if (event->button() == Qt::LeftButton && target_ && card_ && card_->onQuoteNavigate) {
    event->accept();
    return;
  }
  QWidget::mousePressEvent(event);
}

void QuotedMemoHeader::mouseReleaseEvent(QMouseEvent* event) {
  // The release must land inside the header, so a press dragged off it does nothing.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
    // Looked up again: the quoted memo may have gone since the last redraw.
    refresh();
    if (target_ && card_ && card_->onQuoteNavigate) {
      card_->onQuoteNavigate(target_->date, target_->id);
      return;
    }
  }
  QWidget::mouseReleaseEvent(event);
}

void QuotedMemoHeader::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  refresh();
}

void QuotedMemoHeader::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // Both the localized deleted text and the theme colours and icons depend on these events.
  if (event->type() == QEvent::LanguageChange || event->type() == QEvent::PaletteChange) refresh();
}
