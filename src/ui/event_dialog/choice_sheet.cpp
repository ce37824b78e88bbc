/*
 * Builds and shows a frameless modal sheet over its host's window. The constructor lays out a bold
 * heading above a scroll area whose list layout ends in a stretch, addChoice puts each row before
 * that stretch, and openAtBottom sizes and places the sheet against the window's bottom edge
 * before opening it. paintEvent draws the outline from sheetShape, and resizeEvent cuts the window
 * to the same shape on every resize. Rows should be added before openAtBottom, because that is
 * where the sheet's size is worked out.
 */
#include "ui/event_dialog/choice_sheet.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "ui/kit/app_theme.h"
#include "ui/kit/icons/icons.h"

ChoiceSheet::ChoiceSheet(QWidget* host, const QString& title, double heightFraction)
    : QDialog(host), host_(host), heightFraction_(heightFraction) {
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
  setModal(true);
  const ThemeColors& c = AppTheme::current();
  setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; } QLabel { color: %1; }"
                               "QPushButton:hover { background: %2; }")
                    .arg(c.onSurface.name(), c.menuHover.name()));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(1, 20, 1, 12);
  auto* heading = new QLabel(title, this);
  heading->setTextFormat(Qt::PlainText);
  QFont f = heading->font();
  f.setBold(true);
  f.setPixelSize(16);
  heading->setFont(f);
  heading->setContentsMargins(20, 4, 20, 8);
  outer->addWidget(heading);
  auto* scroll = new QScrollArea(this);
  scroll->viewport()->setAutoFillBackground(false);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  auto* list = new QWidget(scroll);
  rows_ = new QVBoxLayout(list);
  rows_->setContentsMargins(0, 0, 0, 0);
  rows_->setSpacing(0);
  // The trailing stretch keeps the rows packed at the top when the list is shorter than the scroll
  // area.
  rows_->addStretch(1);
  scroll->setWidget(list);
  outer->addWidget(scroll, 1);
}

void ChoiceSheet::addChoice(const QString& objectName, const QString& text, bool current, std::function<void()> action) {
  auto* row = new QPushButton(this);
  row->setObjectName(objectName);
  row->setCursor(Qt::PointingHandCursor);
  row->setMinimumHeight(44);
  row->setProperty("current", current);
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(20, 0, 20, 0);
  auto* label = new QLabel(text, row);
  label->setTextFormat(Qt::PlainText);
  // Lets clicks on the text fall through to the row button, so the whole row is clickable.
  label->setAttribute(Qt::WA_TransparentForMouseEvents);
  line->addWidget(label, 1);
  if (current) {
    auto* check = new QLabel(row);
    check->setPixmap(Icons::pixmap(Icons::Name::check, AppTheme::current().primary, 20, devicePixelRatioF()));
    check->setAttribute(Qt::WA_TransparentForMouseEvents);
    line->addWidget(check, 0);
  }
  // The action is copied into the lambda. The deletion that close schedules happens later, so the
  // action still runs after the sheet has closed.
  connect(row, &QPushButton::clicked, this, [this, action] {
    close();
    if (action) action();
  });
  // Inserting at count() - 1 keeps the stretch last. A fresh list holds only the stretch (count
  // 1), so the first row goes to index 0 and the second to index 1.
  rows_->insertWidget(rows_->count() - 1, row);
}

void ChoiceSheet::openAtBottom() {
  QWidget* window = host_ ? host_->window() : nullptr;
  adjustSize();
  // Without a host window the sheet keeps its default geometry.
  if (window) {
    const QRect w = window->geometry();
    int h = sizeHint().height();
    // With a 800 px tall window and a fraction of 0.5, h becomes 400. A fraction of 0 keeps the
    // size hint.
    if (heightFraction_ > 0) h = int(w.height() * heightFraction_);
    // A size hint of 900 in an 800 px window is cut to 800, so the sheet's top never rises above
    // the window's top.
    h = std::min(h, w.height());
    setGeometry(w.x(), w.y() + w.height() - h, w.width(), h);
  }
  open();
}

namespace {

constexpr qreal kCornerRadius = 16;

// The sheet's outline: rounded top corners, square bottom ones (it sits on the window's bottom edge).
QPainterPath sheetShape(const QRectF& r) {
  QPainterPath path;
  path.moveTo(r.left(), r.bottom());
  path.lineTo(r.left(), r.top() + kCornerRadius);
  // Each arc sweeps -90 degrees, turning from a side edge into the top edge.
  path.arcTo(QRectF(r.left(), r.top(), 2 * kCornerRadius, 2 * kCornerRadius), 180, -90);
  path.lineTo(r.right() - kCornerRadius, r.top());
  path.arcTo(QRectF(r.right() - 2 * kCornerRadius, r.top(), 2 * kCornerRadius, 2 * kCornerRadius), 90, -90);
  path.lineTo(r.right(), r.bottom());
  path.closeSubpath();
  return path;
}

}  // namespace

void ChoiceSheet::paintEvent(QPaintEvent*) {
  const ThemeColors& c = AppTheme::current();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The half-pixel inset puts the 1 px outline on pixel centres inside the widget. The bottom is
  // left flush with the edge.
  const QPainterPath shape = sheetShape(QRectF(rect()).adjusted(0.5, 0.5, -0.5, 0));
  p.fillPath(shape, c.surface);
  p.setPen(QPen(c.outline, 1));
  p.drawPath(shape);
  // The grab handle, so the sheet reads as lying over the window rather than being part of it.
  QColor handle = c.onSurfaceVariant;
  handle.setAlphaF(0.4f);
  p.setPen(Qt::NoPen);
  p.setBrush(handle);
  // A 32×4 pill, centred horizontally and 8 px from the top.
  p.drawRoundedRect(QRectF(width() / 2.0 - 16, 8, 32, 4), 2, 2);
}

void ChoiceSheet::resizeEvent(QResizeEvent* e) {
  // A window cannot be transparent everywhere, so the rounded corners are cut with a mask.
  setMask(QRegion(sheetShape(QRectF(rect())).toFillPolygon().toPolygon()));
  QDialog::resizeEvent(e);
}
