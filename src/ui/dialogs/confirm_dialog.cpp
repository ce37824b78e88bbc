/*
 * Builds a two-button confirmation dialog. The buttons record `answer_` before closing, and ask()
 * reports that answer through a callback. ask() opens the dialog non-modally through
 * OutsideTapCloser, which rejects it on a press outside. Escape also rejects it. In both of those
 * cases `answer_` stays unset, so the callback is not called. The dialog deletes itself on close.
 */
#include "ui/dialogs/confirm_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/dialogs/outside_tap_closer.h"
#include "ui/kit/app_theme.h"
#include "ui/l10n/app_localizations.h"

ConfirmDialog::ConfirmDialog(const QString& title, const QString& text, const QString& confirmLabel, QWidget* parent)
    : QDialog(parent) {
  setObjectName(QStringLiteral("confirmDialog"));
  setWindowTitle(title);
  setMinimumWidth(320);
  const ThemeColors& c = AppTheme::current();
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(24, 20, 24, 12);
  col->setSpacing(12);
  title_ = new QLabel(title, this);
  title_->setObjectName(QStringLiteral("title"));
  title_->setTextFormat(Qt::PlainText);
  QFont tf = title_->font();
  tf.setPixelSize(20);
  title_->setFont(tf);
  text_ = new QLabel(text, this);
  text_->setObjectName(QStringLiteral("text"));
  text_->setTextFormat(Qt::PlainText);
  text_->setWordWrap(true);
  QPalette tp = text_->palette();
  tp.setColor(QPalette::WindowText, c.onSurfaceVariant);
  text_->setPalette(tp);
  col->addWidget(title_);
  col->addWidget(text_);
  auto* row = new QHBoxLayout();
  row->addStretch(1);
  cancel_ = new QPushButton(AppLocalizations::of(this).cancel(), this);
  cancel_->setObjectName(QStringLiteral("cancel"));
  confirm_ = new QPushButton(confirmLabel, this);
  confirm_->setObjectName(QStringLiteral("confirm"));
  // Turning off auto-default keeps Enter from pressing either button.
  for (QPushButton* b : {cancel_, confirm_}) {
    b->setFlat(true);
    b->setAutoDefault(false);
    row->addWidget(b);
  }
  col->addLayout(row);
  connect(cancel_, &QPushButton::clicked, this, [this] {
    // `answer_` is set before reject() and accept() so that the `finished` handler in ask() can
    // already read it.
    answer_ = false;
    reject();
  });
  connect(confirm_, &QPushButton::clicked, this, [this] {
    answer_ = true;
    accept();
  });
}

ConfirmDialog* ConfirmDialog::ask(QWidget* anchor, const QString& title, const QString& text,
                                  const QString& confirmLabel, std::function<void(bool)> answer) {
  auto* dialog = new ConfirmDialog(title, text, confirmLabel, anchor ? anchor->window() : nullptr);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  QPointer<QWidget> owner(anchor);
  connect(dialog, &QDialog::finished, dialog, [dialog, owner, answer = std::move(answer)](int) {
    // The callback runs only when a button was pressed, `anchor` still exists and a callback was
    // given.
    if (!owner || !dialog->answer_ || !answer) return;
    answer(*dialog->answer_);
  });
  // Opens the dialog non-modally; the closer object becomes the dialog's child and is deleted with
  // it.
  OutsideTapCloser::open(dialog);
  return dialog;
}
