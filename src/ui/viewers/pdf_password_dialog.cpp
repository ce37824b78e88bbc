/*
 * Builds a modal prompt with a title, an obscured line edit and Cancel and Confirm buttons.
 * Confirm, Enter in the field and Cancel end it through accept or reject, and password() reads the
 * field's text once it has ended. The destructor clears the field, so the typed text does not stay
 * in its buffer after the dialog goes.
 */
#include "ui/viewers/pdf_password_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/l10n/app_localizations.h"

PdfPasswordDialog::PdfPasswordDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("pdfPasswordDialog"));
  const AppLocalizations& t = AppLocalizations::of(this);
  setWindowTitle(t.enterPasswordTitle());
  setModal(true);
  auto* root = new QVBoxLayout(this);
  auto* title = new QLabel(t.enterPasswordTitle(), this);
  title->setTextFormat(Qt::PlainText);
  QFont f = title->font();
  f.setPixelSize(18);
  f.setWeight(QFont::DemiBold);
  title->setFont(f);
  root->addWidget(title);
  field_ = new QLineEdit(this);
  field_->setObjectName(QStringLiteral("password"));
  field_->setEchoMode(QLineEdit::Password);
  field_->setPlaceholderText(t.pdfPassword());
  root->addWidget(field_);
  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  cancel_ = new QPushButton(t.cancel(), this);
  cancel_->setObjectName(QStringLiteral("cancel"));
  // Without this, Cancel would become the default button while it has focus, and Enter would then
  // reject instead of reaching Confirm.
  cancel_->setAutoDefault(false);
  confirm_ = new QPushButton(t.confirm(), this);
  confirm_->setObjectName(QStringLiteral("confirm"));
  confirm_->setDefault(true);
  buttons->addWidget(cancel_);
  buttons->addWidget(confirm_);
  root->addLayout(buttons);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  connect(confirm_, &QPushButton::clicked, this, &QDialog::accept);
  // Enter accepts even with an empty field, so the caller must decide what an empty answer means.
  connect(field_, &QLineEdit::returnPressed, this, &QDialog::accept);
  resize(320, sizeHint().height());
  field_->setFocus();
}

PdfPasswordDialog::~PdfPasswordDialog() {
  // The typed password does not stay behind in the field's buffer.
  field_->clear();
}

QString PdfPasswordDialog::password() const { return field_->text(); }
