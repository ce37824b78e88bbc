#include "ui/settings/options_screen.h"

#include "ui/kit/placeholder_view.h"
#include "ui/l10n/app_localizations.h"

OptionsScreen::OptionsScreen(QWidget* parent) : QWidget(parent) {
  setAutoFillBackground(true);
  PlaceholderView::install(this, AppLocalizations::of().settings(), [this] { closeViewer(); });
}

void OptionsScreen::closeViewer() { PlaceholderView::closeViewer(this, {}); }
