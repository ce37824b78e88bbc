/*
 * Draws the row with the Memos and Timeline tabs on the left and the Events check box on the
 * right, and turns left-button releases into the callbacks in Fields. setFields stores the state
 * the owner hands down; when the page changes it animates each tab's progress towards 1 or 0 over
 * 200 ms. paintEvent scales the pill's alpha and blends the text colour by that progress. The
 * mouse handler tests the same rectangles that paintEvent draws, which are computed from the
 * current font and localized labels.
 */
#include "ui/home/timeline_page_indicator.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include "ui/kit/icons/icons.h"
#include "ui/kit/app_theme.h"
#include "ui/l10n/app_localizations.h"

namespace {
constexpr qreal kHPad = 12;
constexpr qreal kRowHeight = 40;
constexpr qreal kTabHeight = 28;
constexpr qreal kTabPadX = 12;
constexpr qreal kIcon = 14;
constexpr qreal kIconGap = 6;
constexpr qreal kTabGap = 4;
constexpr qreal kCheckBox = 20;

// Tabs are always measured with the bold font, so their widths stay the same while the selection
// changes.
QFont labelFont(const QFont& base, bool bold) {
  QFont f = base;
  f.setPixelSize(12);
  f.setWeight(bold ? QFont::DemiBold : QFont::Normal);
  return f;
}

// Blends each channel linearly, alpha included: t 0 gives a, t 1 gives b, and 0.5 gives the
// midpoint.
QColor mix(const QColor& a, const QColor& b, qreal t) {
  return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                          a.blueF() + (b.blueF() - a.blueF()) * t, a.alphaF() + (b.alphaF() - a.alphaF()) * t);
}
}  // namespace

TimelinePageIndicator::TimelinePageIndicator(QWidget* parent) : QWidget(parent) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  for (int i = 0; i < 2; ++i) {
    anims_[i] = new QVariantAnimation(this);
    anims_[i]->setDuration(200);
    // i is captured by value, so each animation writes only its own progress slot.
    connect(anims_[i], &QVariantAnimation::valueChanged, this, [this, i](const QVariant& v) {
      progress_[i] = v.toReal();
      update();
    });
  }
}

void TimelinePageIndicator::setFields(Fields fields) {
  // The old page is read before the move, so a rebuild that keeps the same page does not restart
  // the animations.
  const int oldPage = fields_.currentPage;
  fields_ = std::move(fields);
  if (fields_.currentPage != oldPage) {
    for (int i = 0; i < 2; ++i) {
      anims_[i]->stop();
      // Starting from the current progress makes a switch during a running animation turn back
      // smoothly instead of jumping.
      anims_[i]->setStartValue(progress_[i]);
      anims_[i]->setEndValue(fields_.currentPage == i ? 1.0 : 0.0);
      anims_[i]->start();
    }
  }
  update();
}

QString TimelinePageIndicator::tabLabel(int page) const {
  return page == 0 ? AppLocalizations::of().memosTab() : AppLocalizations::of().timeline();
}

qreal TimelinePageIndicator::tabWidth(int page) const {
  const QFontMetricsF fm(labelFont(font(), true));
  // Example: 12 * 2 + 14 + 6 = 44 px, plus the bold label's advance.
  return kTabPadX * 2 + kIcon + kIconGap + fm.horizontalAdvance(tabLabel(page));
}

QRectF TimelinePageIndicator::tabRect(int page) const {
  // (40 − 28) / 2 = 6 centres the 28-px pill in the 40-px row.
  const qreal y = (kRowHeight - kTabHeight) / 2;
  const qreal x0 = kHPad;
  if (page == 0) return QRectF(x0, y, tabWidth(0), kTabHeight);
  return QRectF(x0 + tabWidth(0) + kTabGap, y, tabWidth(1), kTabHeight);
}

QRectF TimelinePageIndicator::eventsSwitchRect() const {
  const QFontMetricsF fm(labelFont(font(), false));
  // Box, a 4-px gap, the label and 4 px after it; the rectangle is right-aligned kHPad from the
  // widget's edge.
  const qreal w = kCheckBox + 4 + fm.horizontalAdvance(AppLocalizations::of().events()) + 4;
  return QRectF(width() - kHPad - w, (kRowHeight - kTabHeight) / 2, w, kTabHeight);
}

QSize TimelinePageIndicator::sizeHint() const {
  return QSize(static_cast<int>(tabRect(1).right() + 120), static_cast<int>(kRowHeight));
}

void TimelinePageIndicator::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const ThemeColors& roles = AppTheme::current();
  for (int page = 0; page < 2; ++page) {
    const QRectF r = tabRect(page);
    const qreal t = progress_[page];
    if (t > 0) {
      QColor bg = roles.primary;
      bg.setAlphaF(bg.alphaF() * t);
      QPainterPath pill;
      pill.addRoundedRect(r, 16, 16);
      p.fillPath(pill, bg);
    }
    const QColor fg = mix(roles.onSurfaceVariant, roles.onPrimary, t);
    const QRectF iconRect(r.left() + kTabPadX, r.center().y() - kIcon / 2, kIcon, kIcon);
    p.drawPixmap(iconRect.topLeft(),
                 Icons::pixmap(page == 0 ? Icons::Name::list : Icons::Name::clock, fg,
                                  static_cast<int>(kIcon), devicePixelRatioF()));
    // The label turns bold once the tab is at least halfway selected.
    p.setFont(labelFont(font(), t >= 0.5));
    p.setPen(fg);
    p.drawText(QRectF(iconRect.right() + kIconGap, r.top(), r.right() - iconRect.right() - kIconGap, r.height()),
               Qt::AlignVCenter | Qt::AlignLeft, tabLabel(page));
  }

  // The Events switch: a check box at 80 % of a 20-px box, then its label.
  const QRectF sw = eventsSwitchRect();
  const qreal box = kCheckBox * 0.8;
  // The 16-px box sits centred in the 20-px slot, (20 − 16) / 2 = 2 px in from its left.
  const QRectF boxRect(sw.left() + (kCheckBox - box) / 2, sw.center().y() - box / 2, box, box);
  p.setPen(QPen(roles.onSurface, 1.6));
  if (fields_.showEvents) {
    p.setBrush(roles.primary);
    p.drawRoundedRect(boxRect, 2, 2);
    p.setPen(QPen(roles.onPrimary, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // The check mark's points are fractions of the box, so they scale with kCheckBox.
    p.drawPolyline(QPolygonF({boxRect.topLeft() + QPointF(box * 0.2, box * 0.52),
                              boxRect.topLeft() + QPointF(box * 0.42, box * 0.74),
                              boxRect.topLeft() + QPointF(box * 0.8, box * 0.3)}));
  } else {
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(boxRect, 2, 2);
  }
  p.setFont(labelFont(font(), false));
  p.setPen(roles.onSurface);
  p.drawText(QRectF(sw.left() + kCheckBox + 4, sw.top(), sw.width() - kCheckBox - 4, sw.height()),
             Qt::AlignVCenter | Qt::AlignLeft, AppLocalizations::of().events());
}

void TimelinePageIndicator::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(e);
  const QPointF pos = e->position();
  // A hit on a tab returns before the switch is tested.
  for (int page = 0; page < 2; ++page) {
    if (tabRect(page).contains(pos)) {
      if (fields_.onPageSelected) fields_.onPageSelected(page);
      return;
    }
  }
  if (eventsSwitchRect().contains(pos) && fields_.onShowEventsChanged) {
    // Reports the flipped value; the drawn box changes only when the owner hands back new Fields.
    fields_.onShowEventsChanged(!fields_.showEvents);
  }
}

void TimelinePageIndicator::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  // Colours, sizes and labels are read at paint time, so a repaint is enough to follow these
  // changes.
  if (e->type() == QEvent::PaletteChange || e->type() == QEvent::FontChange || e->type() == QEvent::LanguageChange) {
    update();
  }
}
