/*
 * Paints the custom settings rows and builds the page title bar. Each row is a QAbstractButton
 * subclass whose paintEvent draws everything itself: the highlight, icons from Icons::paint, and
 * text elided to fit the width that is left. paintRowHighlight gives the tile, switch row and
 * unselected menu item the same hover and press background, and every colour is read from
 * AppTheme::current() at paint time. SettingsButton animates its busy ring with a QObject timer.
 * The title bar re-applies its colours when its palette changes.
 */
#include "ui/settings/settings_rows.h"

#include <QEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QPainter>
#include <QPainterPath>

#include "ui/kit/app_theme.h"

namespace {

constexpr int kPadX = 16;
constexpr int kIconSize = 24;
constexpr qreal kRadius = 10;

QFont sized(QFont f, int px, QFont::Weight weight = QFont::Normal) {
  f.setPixelSize(px);
  f.setWeight(weight);
  return f;
}

}  // namespace

// Draws nothing for disabled rows or rows neither hovered nor pressed. Pressed takes precedence
// over hovered, so a pressed row under the mouse gets the stronger 0.12 tint.
void paintRowHighlight(QPainter& p, const QAbstractButton& row, const QRectF& rect, qreal radius) {
  if (!row.isEnabled()) return;
  const bool pressed = row.isDown();
  const bool hovered = row.underMouse();
  if (!pressed && !hovered) return;
  QColor c = AppTheme::current().onSurface;
  c.setAlphaF(pressed ? 0.12 : 0.06);
  p.setPen(Qt::NoPen);
  p.setBrush(c);
  p.drawRoundedRect(rect, radius, radius);
}

// --- SettingsTile -------------------------------------------------------------------------------

SettingsTile::SettingsTile(Icons::Name icon, const QString& title, const std::optional<QString>& subtitle,
                           QWidget* parent)
    : QAbstractButton(parent), icon_(icon), subtitle_(subtitle) {
  setText(title);
  setAccessibleName(title);
  if (subtitle) setAccessibleDescription(*subtitle);
  setCursor(Qt::PointingHandCursor);
  setAttribute(Qt::WA_Hover);
  setFocusPolicy(Qt::TabFocus);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// A row with a subtitle is 12 pixels taller, which gives room for the second text line.
QSize SettingsTile::sizeHint() const { return QSize(240, subtitle_ ? 64 : 52); }
// The row can shrink to 120 pixels wide but never below its hinted height.
QSize SettingsTile::minimumSizeHint() const { return QSize(120, sizeHint().height()); }

void SettingsTile::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const ThemeColors& c = AppTheme::current();
  const QRectF r = rect();
  paintRowHighlight(p, *this, r, kRadius);
  if (hasFocus()) {
    p.setPen(QPen(c.outline, 1));
    p.setBrush(Qt::NoBrush);
    // The half-pixel inset puts the 1 pixel focus outline exactly on pixel centres inside the
    // widget, so it is neither clipped nor blurred.
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
  }
  const qreal cy = r.height() / 2.0;
  Icons::paint(p, icon_, QRectF(kPadX, cy - kIconSize / 2.0, kIconSize, kIconSize), c.onSurface);
  // The chevron sits in a 20 pixel box that ends kPadX from the right edge.
  Icons::paint(p, Icons::Name::chevronRight, QRectF(r.width() - kPadX - 20, cy - 10, 20, 20),
                       c.onSurfaceVariant);

  // 16 pixels of padding, the 24 pixel icon and a 16 pixel gap put the text at x 56.
  const int textX = kPadX + kIconSize + 16;
  // The text width leaves room for the right padding, the 20 pixel chevron and an 8 pixel gap. At
  // a width of 240 that gives 240 - 56 - 44 = 140 pixels. A very narrow row clamps to 0 and elides
  // everything.
  const int textW = qMax(0, width() - textX - kPadX - 20 - 8);
  const QFont titleFont = sized(font(), 15);
  const QFont subFont = sized(font(), 13);
  const QFontMetrics tm(titleFont), sm(subFont);
  p.setPen(c.onSurface);
  p.setFont(titleFont);
  if (subtitle_) {
    // Title and subtitle are centred as one block with a 2 pixel gap between them, instead of each
    // being centred separately.
    const int block = tm.height() + 2 + sm.height();
    const int top = qRound(cy - block / 2.0);
    p.drawText(QRect(textX, top, textW, tm.height()), Qt::AlignLeft | Qt::AlignVCenter,
               tm.elidedText(text(), Qt::ElideRight, textW));
    p.setFont(subFont);
    p.setPen(c.onSurfaceVariant);
    p.drawText(QRect(textX, top + tm.height() + 2, textW, sm.height()), Qt::AlignLeft | Qt::AlignVCenter,
               sm.elidedText(*subtitle_, Qt::ElideRight, textW));
  } else {
    p.drawText(QRect(textX, 0, textW, height()), Qt::AlignLeft | Qt::AlignVCenter,
               tm.elidedText(text(), Qt::ElideRight, textW));
  }
}

// --- SettingsSwitchRow ----------------------------------------------------------------------------

SettingsSwitchRow::SettingsSwitchRow(const QString& title, bool on, QWidget* parent) : QAbstractButton(parent) {
  setText(title);
  setAccessibleName(title);
  // As a checkable button the row flips its checked state on each click; paintEvent reads
  // isChecked() to draw the switch.
  setCheckable(true);
  setChecked(on);
  setCursor(Qt::PointingHandCursor);
  setAttribute(Qt::WA_Hover);
  setFocusPolicy(Qt::TabFocus);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize SettingsSwitchRow::sizeHint() const { return QSize(240, 48); }
QSize SettingsSwitchRow::minimumSizeHint() const { return QSize(120, 48); }

void SettingsSwitchRow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const ThemeColors& c = AppTheme::current();
  paintRowHighlight(p, *this, rect(), kRadius);

  // The switch: a track 40 x 22 with a round thumb, filled in the primary colour when on.
  const QRectF track(width() - kPadX - 40, height() / 2.0 - 11, 40, 22);
  const bool on = isChecked();
  if (on) {
    p.setPen(Qt::NoPen);
    p.setBrush(c.primary);
  } else {
    p.setPen(QPen(c.onSurfaceVariant, 1.5));
    p.setBrush(c.surfaceContainerHighest);
  }
  // Insetting by half the 1.5 pixel pen keeps the outline inside the track. The radius of 10.25 is
  // half the track height minus that inset, which makes the ends fully round.
  p.drawRoundedRect(track.adjusted(0.75, 0.75, -0.75, -0.75), 10.25, 10.25);
  // The thumb grows from 12 to 16 pixels when the switch is on.
  const qreal d = on ? 16 : 12;
  // Eleven pixels is half the track's height, so the thumb's centre sits at the middle of
  // whichever rounded end it rests in.
  const QPointF centre(on ? track.right() - 11 : track.left() + 11, track.center().y());
  p.setPen(Qt::NoPen);
  p.setBrush(on ? c.onPrimary : c.onSurfaceVariant);
  p.drawEllipse(centre, d / 2, d / 2);

  const QFont f = sized(font(), 15);
  const QFontMetrics fm(f);
  // The title may run up to 12 pixels before the track.
  const int textW = qMax(0, int(track.left()) - kPadX - 12);
  p.setFont(f);
  p.setPen(c.onSurface);
  p.drawText(QRect(kPadX, 0, textW, height()), Qt::AlignLeft | Qt::AlignVCenter,
             fm.elidedText(text(), Qt::ElideRight, textW));
}

// --- SettingsMenuItem -----------------------------------------------------------------------------

SettingsMenuItem::SettingsMenuItem(Icons::Name icon, const QString& label, QWidget* parent)
    : QAbstractButton(parent), icon_(icon) {
  setText(label);
  setAccessibleName(label);
  setCursor(Qt::PointingHandCursor);
  setAttribute(Qt::WA_Hover);
  setFocusPolicy(Qt::TabFocus);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void SettingsMenuItem::setSelected(bool selected) {
  // Returning early avoids a repaint when the state has not changed.
  if (selected_ == selected) return;
  selected_ = selected;
  update();
}

QSize SettingsMenuItem::sizeHint() const { return QSize(84, 64); }

void SettingsMenuItem::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const ThemeColors& c = AppTheme::current();
  // The background is inset 6 pixels at the sides and 2 at the top and bottom, so neighbouring
  // entries' highlights do not touch.
  const QRectF r = QRectF(rect()).adjusted(6, 2, -6, -2);
  if (selected_) {
    QColor bg = c.onSurface;
    bg.setAlphaF(0.10);
    p.setPen(Qt::NoPen);
    p.setBrush(bg);
    p.drawRoundedRect(r, 12, 12);
  } else {
    paintRowHighlight(p, *this, r, 12);
  }
  const QColor fg = selected_ ? c.onSurface : c.onSurfaceVariant;
  // The icon is centred horizontally, 10 pixels below the top of the inset background; the label
  // starts 38 pixels below it.
  Icons::paint(p, icon_, QRectF(width() / 2.0 - 12, r.top() + 10, 24, 24), fg);
  const QFont f = sized(font(), 12, selected_ ? QFont::Bold : QFont::Normal);
  const QFontMetrics fm(f);
  p.setFont(f);
  p.setPen(fg);
  p.drawText(QRectF(r.left(), r.top() + 38, r.width(), fm.height()), Qt::AlignHCenter | Qt::AlignTop,
             fm.elidedText(text(), Qt::ElideRight, int(r.width())));
}

// --- SettingsButton -------------------------------------------------------------------------------

SettingsButton::SettingsButton(Style style, Icons::Name icon, const QString& label, QWidget* parent)
    : QAbstractButton(parent), style_(style), icon_(icon) {
  setText(label);
  setAccessibleName(label);
  setCursor(Qt::PointingHandCursor);
  setAttribute(Qt::WA_Hover);
  setFocusPolicy(Qt::TabFocus);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void SettingsButton::setBusy(bool busy) {
  if (busy_ == busy) return;
  busy_ = busy;
  // A 40 millisecond timer advancing 12 degrees per tick makes one full turn every 30 ticks, which
  // is 1.2 seconds. The timer runs only while busy, and the id is cleared so setBusy(true) can
  // start it again.
  if (busy && !timer_) timer_ = startTimer(40);
  if (!busy && timer_) {
    killTimer(timer_);
    timer_ = 0;
  }
  update();
}

void SettingsButton::timerEvent(QTimerEvent*) {
  // The modulo keeps the angle between 0 and 359.
  angle_ = (angle_ + 12) % 360;
  update();
}

QSize SettingsButton::sizeHint() const {
  QFont f = font();
  f.setPixelSize(14);
  f.setWeight(QFont::Medium);
  // The width is the label plus 24 pixels of padding on each side, the 20 pixel icon and an 8
  // pixel gap. The height is fixed at 40, and a corner radius of 20 makes the ends fully round.
  return QSize(QFontMetrics(f).horizontalAdvance(text()) + 24 + 20 + 8 + 24, 40);
}

void SettingsButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const ThemeColors& c = AppTheme::current();
  const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QColor fg;
  if (style_ == Style::filled) {
    QColor bg = c.primary;
    // A disabled filled button keeps its colour at 38 percent opacity. The outlined style instead
    // switches to the variant colour.
    if (!isEnabled()) bg.setAlphaF(0.38);
    p.setPen(Qt::NoPen);
    p.setBrush(bg);
    p.drawRoundedRect(r, 20, 20);
    fg = c.onPrimary;
  } else {
    p.setPen(QPen(isEnabled() ? c.outline : c.onSurfaceVariant, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(r, 20, 20);
    fg = isEnabled() ? c.onSurface : c.onSurfaceVariant;
  }
  // The veil is drawn over the background in the content colour, so it shows on both the filled
  // and the outlined style.
  if (isEnabled() && (underMouse() || isDown())) {
    QColor veil = style_ == Style::filled ? c.onPrimary : c.onSurface;
    veil.setAlphaF(isDown() ? 0.12 : 0.06);
    p.setPen(Qt::NoPen);
    p.setBrush(veil);
    p.drawRoundedRect(r, 20, 20);
  }
  QFont f = font();
  f.setPixelSize(14);
  f.setWeight(QFont::Medium);
  const QFontMetrics fm(f);
  // While busy the ring replaces the icon, at ringSize_ instead of 20 pixels. The icon and the
  // label are centred together as one block.
  const int iconSize = busy_ ? ringSize_ : 20;
  const int contentW = iconSize + 8 + fm.horizontalAdvance(text());
  const qreal x = (width() - contentW) / 2.0;
  const QRectF iconBox(x, height() / 2.0 - iconSize / 2.0, iconSize, iconSize);
  if (busy_) {
    p.setPen(QPen(fg, 2, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // The ring covers 270 degrees. Because angle_ is subtracted, the start point moves clockwise
    // as the timer advances it.
    p.drawArc(iconBox.adjusted(1.5, 1.5, -1.5, -1.5), -angle_ * 16, 270 * 16);
  } else {
    Icons::paint(p, icon_, iconBox, fg);
  }
  p.setFont(f);
  p.setPen(fg);
  // Two extra pixels of width keep the last glyph from being clipped by rounding in the measured
  // advance.
  p.drawText(QRectF(x + iconSize + 8, 0, fm.horizontalAdvance(text()) + 2, height()), Qt::AlignLeft | Qt::AlignVCenter,
             text());
}

// --- SettingsTitleBar -----------------------------------------------------------------------------

SettingsTitleBar::SettingsTitleBar(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("titleBar"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(4, 4, 16, 4);
  back_ = new QToolButton(this);
  back_->setObjectName(QStringLiteral("back"));
  back_->setAutoRaise(true);
  back_->setIconSize(QSize(24, 24));
  // The back button's click is forwarded as the bar's own backClicked signal.
  connect(back_, &QToolButton::clicked, this, &SettingsTitleBar::backClicked);
  title_ = new QLabel(this);
  title_->setObjectName(QStringLiteral("title"));
  // Plain text format stops a title from being read as rich text.
  title_->setTextFormat(Qt::PlainText);
  QFont tf = title_->font();
  tf.setPixelSize(20);
  tf.setWeight(QFont::Medium);
  title_->setFont(tf);
  row->addWidget(back_);
  row->addSpacing(8);
  row->addWidget(title_, 1);
  // Colours are applied once here, and again on each palette change.
  applyTheme();
}

void SettingsTitleBar::setTitle(const QString& title) { title_->setText(title); }

void SettingsTitleBar::applyTheme() {
  const ThemeColors& c = AppTheme::current();
  back_->setIcon(Icons::icon(Icons::Name::back, c.titleText));
  QPalette tp = title_->palette();
  tp.setColor(QPalette::WindowText, c.titleText);
  title_->setPalette(tp);
}

void SettingsTitleBar::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // A palette change is the cue to re-read the theme colours for the back icon and the title.
  if (event->type() == QEvent::PaletteChange) applyTheme();
}

QFrame* makeRoundedBox(QWidget* parent, const QColor& background, const QString& objectName) {
  auto* box = new QFrame(parent);
  box->setObjectName(objectName);
  // The selector matches only a QFrame with this object name, so frames inside the box keep their
  // own style. HexArgb keeps the colour's alpha in the style sheet.
  box->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border-radius: 12px; }")
                         .arg(objectName, background.name(QColor::HexArgb)));
  return box;
}

QColor cardColor() {
  QColor c = AppTheme::current().onSurface;
  // The text colour at 5 percent opacity tints whatever surface is behind the card.
  c.setAlphaF(0.05);
  return c;
}
