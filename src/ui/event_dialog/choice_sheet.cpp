#include "ui/event_dialog/choice_sheet.h"

#include <QHBoxLayout>
#include <QLabel>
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
  setStyleSheet(QStringLiteral("ChoiceSheet { background: %1; border-top-left-radius: 16px; border-top-right-radius: 16px; }"
                               "QPushButton { border: none; background: transparent; } QLabel { color: %2; }"
                               "QPushButton:hover { background: %3; }")
                    .arg(c.surface.name(), c.onSurface.name(), c.menuHover.name()));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 12, 0, 12);
  auto* heading = new QLabel(title, this);
  heading->setTextFormat(Qt::PlainText);
  QFont f = heading->font();
  f.setBold(true);
  f.setPixelSize(16);
  heading->setFont(f);
  heading->setContentsMargins(20, 4, 20, 8);
  outer->addWidget(heading);
  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  auto* list = new QWidget(scroll);
  rows_ = new QVBoxLayout(list);
  rows_->setContentsMargins(0, 0, 0, 0);
  rows_->setSpacing(0);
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
  label->setAttribute(Qt::WA_TransparentForMouseEvents);
  line->addWidget(label, 1);
  if (current) {
    auto* check = new QLabel(row);
    check->setPixmap(Icons::pixmap(Icons::Name::check, AppTheme::current().primary, 20, devicePixelRatioF()));
    check->setAttribute(Qt::WA_TransparentForMouseEvents);
    line->addWidget(check, 0);
  }
  connect(row, &QPushButton::clicked, this, [this, action] {
    close();
    if (action) action();
  });
  rows_->insertWidget(rows_->count() - 1, row);
}

void ChoiceSheet::openAtBottom() {
  QWidget* window = host_ ? host_->window() : nullptr;
  adjustSize();
  if (window) {
    const QRect w = window->geometry();
    int h = sizeHint().height();
    if (heightFraction_ > 0) h = int(w.height() * heightFraction_);
    h = std::min(h, w.height());
    setGeometry(w.x(), w.y() + w.height() - h, w.width(), h);
  }
  open();
}
