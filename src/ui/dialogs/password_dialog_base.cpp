/*
 * Lays out the shared password dialog and keeps its loading and error state. The constructor
 * builds a fixed column: title row, the content_ layout that subclasses fill with addPasswordField
 * and addNote, the error line, then the Cancel and submit row. It wires Cancel to reject() and the
 * submit button to the subclass's submit() unless loading_. setLoading toggles both buttons and
 * swaps the submit label for the spinner; setError shows or hides the error line. done() empties
 * every QLineEdit before closing, and reject() keeps the dialog open while loading unless
 * closableWhileLoading_ is set.
 */
#include "ui/dialogs/password_dialog_base.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/dialogs/dialog_error_line.h"
#include "ui/l10n/app_localizations.h"
#include "ui/kit/icons/icons.h"
#include "ui/kit/app_theme.h"
#include "ui/kit/dialog_fit.h"
#include "ui/kit/busy_spinner.h"

PasswordDialogBase::PasswordDialogBase(const QString& title, const QString& submitLabel, QWidget* parent)
    : QDialog(parent), submitLabel_(submitLabel) {
  setWindowTitle(title);
  setModal(true);
  setMinimumWidth(360);
  const ThemeColors& colors = AppTheme::current();

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 20, 24, 16);
  layout->setSpacing(0);

  auto* titleRow = new QHBoxLayout();
  titleRow->setSpacing(8);
  titleIcon_ = new QLabel(this);
  titleIcon_->setPixmap(Icons::pixmap(Icons::Name::lockOutline, colors.onSurface, 24, devicePixelRatioF()));
  titleRow->addWidget(titleIcon_);
  auto* titleLabel = new QLabel(title, this);
  titleLabel->setObjectName(QStringLiteral("titleLabel"));
  titleLabel->setTextFormat(Qt::PlainText);
  QFont tf = titleLabel->font();
  tf.setPixelSize(20);
  tf.setWeight(QFont::DemiBold);
  titleLabel->setFont(tf);
  titleRow->addWidget(titleLabel, 1);
  layout->addLayout(titleRow);
  layout->addSpacing(16);

  content_ = new QVBoxLayout();
  content_->setSpacing(12);
  layout->addLayout(content_);

  error_ = makeDialogErrorLine(this, QStringLiteral("errorLabel"), colors.error);
  layout->addSpacing(8);
  layout->addWidget(error_);
  layout->addSpacing(20);

  auto* row = new QHBoxLayout();
  row->addStretch(1);
  cancel_ = new QPushButton(AppLocalizations::of().cancel(), this);
  cancel_->setObjectName(QStringLiteral("cancelButton"));
  cancel_->setFlat(true);
  submit_ = new QPushButton(submitLabel, this);
  submit_->setObjectName(QStringLiteral("submitButton"));
  // The ring stands in for the label: the button keeps the label's width meanwhile.
  submit_->setMinimumWidth(submit_->fontMetrics().horizontalAdvance(submitLabel) + 32);
  // Enter is handled by the fields themselves: only the fields that submit react to it.
  for (QPushButton* b : {cancel_, submit_}) {
    b->setAutoDefault(false);
    b->setDefault(false);
  }
  // The spinner sits in a layout inside the button itself, centred where the label was.
  auto* inner = new QHBoxLayout(submit_);
  inner->setContentsMargins(12, 0, 12, 0);
  auto* ring = new BusySpinner(16, 2, submit_);
  ring->setColor(colors.onSurfaceVariant);
  progress_ = ring;
  progress_->hide();
  inner->addWidget(progress_, 0, Qt::AlignCenter);
  row->addWidget(cancel_);
  row->addWidget(submit_);
  layout->addLayout(row);

  // The error line appears under the wrapped notes: the dialog grows rather than clip them.
  DialogFit::growWithContent(this);
  connect(cancel_, &QPushButton::clicked, this, [this] { reject(); });
  // With the button also disabled while loading, this check keeps a second submit from starting
  // while one runs.
  connect(submit_, &QPushButton::clicked, this, [this] {
    if (!loading_) submit();
  });
}

QLineEdit* PasswordDialogBase::addPasswordField(const QString& objectName, const QString& hint) {
  auto* field = new QLineEdit(this);
  field->setObjectName(objectName);
  field->setPlaceholderText(hint);
  field->setEchoMode(QLineEdit::Password);
  field->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 8226; }"));  // "•"
  // Only user typing removes the error: textEdited is not emitted for setText() or clear(), so
  // done() emptying the fields leaves it alone.
  connect(field, &QLineEdit::textEdited, this, [this] { setError({}); });
  content_->addWidget(field);
  return field;
}

QLabel* PasswordDialogBase::addNote(const QString& text, const QColor& color) {
  auto* note = new QLabel(text, this);
  note->setTextFormat(Qt::PlainText);
  note->setWordWrap(true);
  QPalette p = note->palette();
  p.setColor(QPalette::WindowText, color);
  note->setPalette(p);
  content_->addWidget(note);
  return note;
}

QString PasswordDialogBase::errorText() const { return error_->isHidden() ? QString() : error_->text(); }

void PasswordDialogBase::setError(const QString& text) {
  // Returns early when nothing would change. Example: setError({}) on a line that is already
  // hidden and empty makes no calls.
  if (text.isEmpty() == error_->isHidden() && text == error_->text()) return;
  error_->setText(text);
  error_->setVisible(!text.isEmpty());
}

void PasswordDialogBase::setLoading(bool loading) {
  loading_ = loading;
  cancel_->setEnabled(!loading);
  submit_->setEnabled(!loading);
  // The label is emptied rather than the button hidden, so the spinner shows alone on a button
  // that keeps its minimum width.
  submit_->setText(loading ? QString() : submitLabel_);
  progress_->setVisible(loading);
}

void PasswordDialogBase::done(int result) {
  // Every QLineEdit child is emptied, including the subclasses' fields, on accept and reject
  // alike, before QDialog::done closes the dialog.
  for (QLineEdit* field : findChildren<QLineEdit*>()) field->clear();
  QDialog::done(result);
}

void PasswordDialogBase::reject() {
  // Escape and Cancel both come through here, so while loading both are ignored unless
  // closableWhileLoading_ is set.
  if (!loading_ || closableWhileLoading_) QDialog::reject();
}

void PasswordDialogBase::setTitleIconVisible(bool visible) { titleIcon_->setVisible(visible); }
