/*
 * Shows a placeholder under the localized settings title on a filled background; closing it passes
 * no callback to PlaceholderView::closeViewer.
 */
#include "screens/options_screen.h"

#include "widgets/placeholder_view.h"
#include "l10n/app_localizations.h"

OptionsScreen::OptionsScreen(QWidget* parent) : QWidget(parent) {
  setAutoFillBackground(true);
  PlaceholderView::install(this, AppLocalizations::of().settings(), [this] { closeViewer(); });
}

void OptionsScreen::closeViewer() { PlaceholderView::closeViewer(this, {}); }
