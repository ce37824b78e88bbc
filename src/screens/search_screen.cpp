#include "screens/search_screen.h"

#include "widgets/navigator.h"
#include "widgets/placeholder_view.h"

SearchScreen::SearchScreen(std::optional<QString> initialQuery, QWidget* parent)
    : QWidget(parent), initialQuery_(std::move(initialQuery)) {
  setAutoFillBackground(true);
  PlaceholderView::install(this, QStringLiteral("Search"), [this] { closeViewer(); });
}

void SearchScreen::finishWith(const QVariantMap& result) {
  if (Navigator* nav = Navigator::of(this)) nav->popPage(this, result);
}

void SearchScreen::closeViewer() {
  if (Navigator* nav = Navigator::of(this)) nav->popPage(this);
}
