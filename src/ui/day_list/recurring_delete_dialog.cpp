/*
 * Builds a modal choice dialog for deleting one occurrence of a recurring event. It has a title,
 * two flat full-width rows ("this event only", "this and future events") and a Cancel button, all
 * colored from the current theme. Each row closes the dialog as accepted and then emits `chosen`
 * with its MemoDeletion choice. Cancel only rejects and emits nothing, so a listener on `chosen`
 * hears from the dialog at most once. The dialog deletes itself once closed.
 */
#include "ui/day_list/recurring_delete_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/kit/app_theme.h"
#include "ui/l10n/app_localizations.h"

RecurringDeleteDialog::RecurringDeleteDialog(QWidget* parent) : QDialog(parent) {
  const AppLocalizations& t = AppLocalizations::of(parent);
  const ThemeColors& c = AppTheme::current();
  setObjectName(QStringLiteral("recurringDeleteDialog"));
  setAttribute(Qt::WA_DeleteOnClose);
  setModal(true);
  setWindowTitle(t.deleteRecurringEvent());
  // %2 (onSurface) serves as both the border color and the row text color. The `row` property set
  // on each row button is what the QPushButton[row="true"] selectors match.
  setStyleSheet(QStringLiteral("QDialog#recurringDeleteDialog { background: %1; border: 1px solid %2;"
                               " border-radius: 16px; }"
                               "QPushButton[row=\"true\"] { text-align: left; padding: 12px 16px;"
                               " border: none; background: transparent; color: %2; }"
                               "QPushButton[row=\"true\"]:hover { background: %3; }")
                    .arg(c.surface.name(), c.onSurface.name(), c.surfaceContainerHighest.name()));
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(24, 24, 24, 16);
  auto* title = new QLabel(t.deleteRecurringEvent(), this);
  title->setObjectName(QStringLiteral("title"));
  title->setTextFormat(Qt::PlainText);
  QFont tf = title->font();
  tf.setPixelSize(20);
  title->setFont(tf);
  col->addWidget(title);
  col->addSpacing(8);

  // Each call adds a row to `col` below the title. The lambda captures `choice` by value, so every
  // row reports its own choice after this constructor returns.
  auto addRow = [&](const QString& name, const QString& text, MemoDeletion::RecurringChoice choice) {
    auto* row = new QPushButton(text, this);
    row->setObjectName(name);
    row->setProperty("row", true);
    row->setFlat(true);
    col->addWidget(row);
    connect(row, &QPushButton::clicked, this, [this, choice] {
      // accept() runs before the emit, so a receiver of `chosen` sees a dialog that has already
      // finished as accepted.
      accept();
      emit chosen(choice);
    });
  };
  addRow(QStringLiteral("thisEventOnly"), t.thisEventOnly(), MemoDeletion::RecurringChoice::thisEventOnly);
  addRow(QStringLiteral("thisAndFutureEvents"), t.thisAndFutureEvents(),
         MemoDeletion::RecurringChoice::thisAndFutureEvents);

  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  auto* cancel = new QPushButton(t.cancel(), this);
  cancel->setObjectName(QStringLiteral("cancel"));
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  buttons->addWidget(cancel);
  col->addLayout(buttons);
}
