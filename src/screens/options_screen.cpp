#include "screens/options_screen.h"

#include "widgets/placeholder_view.h"
#include "widgets/window_texts.h"

OptionsScreen::OptionsScreen(QWidget* parent) : QWidget(parent) {
  setAutoFillBackground(true);
  PlaceholderView::install(this, WindowTexts::settings(), [this] { closeViewer(); });
}

void OptionsScreen::closeViewer() { PlaceholderView::closeViewer(this, {}); }
