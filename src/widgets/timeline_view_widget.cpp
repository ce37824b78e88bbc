/*
 * Placeholder timeline: it shows a placeholder and stores the fields from each main-window
 * rebuild.
 */
#include "widgets/timeline_view_widget.h"

#include "widgets/placeholder_view.h"

TimelineViewWidget::TimelineViewWidget(QWidget* parent) : QWidget(parent) {
  PlaceholderView::install(this, QStringLiteral("Timeline of the day"));
}

void TimelineViewWidget::setFields(Fields fields) { fields_ = std::move(fields); }
