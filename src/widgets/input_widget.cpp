/*
 * Shows the composer placeholder and stores the fields passed in through `setFields`, replacing
 * any earlier ones.
 */
#include "widgets/input_widget.h"

#include "widgets/placeholder_view.h"

InputWidget::InputWidget(QWidget* parent, ViewEnv) : QWidget(parent) {
  PlaceholderView::install(this, QStringLiteral("Composer"));
}

void InputWidget::setFields(Fields fields) { fields_ = std::move(fields); }
