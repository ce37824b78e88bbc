/*
 * Base for a settings panel: rebuild() discards the current content widget, creates a new column,
 * lets the subclass's build() fill it, and keeps the vertical scroll position across the swap.
 */
#include "ui/settings/settings_panel.h"

#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QScrollBar>
#include <QVBoxLayout>

#include "ui/kit/app_theme.h"

SettingsPanel::SettingsPanel(OptionsScreen* page) : QScrollArea(), page_(page) {
  setFrameShape(QFrame::NoFrame);
  setWidgetResizable(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  viewport()->setAutoFillBackground(false);
}

void SettingsPanel::rebuild() {
  const int scroll = verticalScrollBar()->value();
  if (QWidget* old = takeWidget()) {
    // Hiding the old rows at once keeps them from showing during the event-loop turn before
    // deleteLater removes them.
    old->hide();
    old->deleteLater();
  }
  auto* content = new QWidget();
  content->setObjectName(QStringLiteral("panelContent"));
  content->setAutoFillBackground(false);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(16, 12, 16, 24);
  column->setSpacing(2);
  build(column);
  // The stretch keeps the rows packed at the top when they are shorter than the viewport.
  column->addStretch(1);
  setWidget(content);
  if (scroll > 0) {
    // The new rows are laid out on the next turn of the event loop; the position follows then.
    QPointer<SettingsPanel> self(this);
    QTimer::singleShot(0, this, [self, scroll] {
      if (self) self->verticalScrollBar()->setValue(scroll);
    });
  }
}

