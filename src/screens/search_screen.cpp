/*
 * Shows the search page as a placeholder and ends it through the nearest Navigator. It pops either
 * a Result as the page's value or no value at all.
 */
#include "screens/search_screen.h"

#include "widgets/navigator.h"
#include "widgets/placeholder_view.h"

SearchScreen::SearchScreen(std::optional<QString> initialQuery, QWidget* parent)
    : QWidget(parent), initialQuery_(std::move(initialQuery)) {
  setAutoFillBackground(true);
  PlaceholderView::install(this, QStringLiteral("Search"), [this] { closeViewer(); });
}

void SearchScreen::finishWith(const Result& result) {
  if (Navigator* nav = Navigator::of(this)) nav->popPage(this, QVariant::fromValue(result));
}

std::optional<SearchScreen::Result> SearchScreen::resultOf(const QVariant& popped) {
  // Only a QVariant holding exactly a Result counts; a convertible value of another type, or the
  // empty value closeViewer pops, yields nullopt.
  if (!popped.canConvert<Result>() || popped.metaType() != QMetaType::fromType<Result>()) return std::nullopt;
  return popped.value<Result>();
}

void SearchScreen::closeViewer() {
  if (Navigator* nav = Navigator::of(this)) nav->popPage(this);
}
