/*
 * Sets up a self-deleting dialog that shows the localized schedule name and closes by rejecting.
 */
#include "ui/composer/event_dialog_placeholder.h"

#include "ui/kit/placeholder_view.h"
#include "ui/l10n/app_localizations.h"

EventDialogPlaceholder::EventDialogPlaceholder(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("calendarEventDialog"));
  setAttribute(Qt::WA_DeleteOnClose);
  resize(360, 240);
  PlaceholderView::install(this, AppLocalizations::of(parent).schedule(), [this] { reject(); });
}
