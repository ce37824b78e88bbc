/*
 * Drives the composer's password dialog in two modes. Set-up mode has a warning box and a confirm
 * field. Recovery mode has only a single field. submit() validates with PasswordRules, then starts
 * an async SecurityService call. While that call runs, setLoading(true) disables both buttons,
 * shows a spinner inside the submit button and blocks Cancel and Escape. When the call completes,
 * the dialog is accepted or an error appears in the error line. All visible text comes from
 * retranslate(), which also runs on a language change and on every loading toggle.
 */
#include "ui/dialogs/composer_password_dialog.h"

#include <QDebug>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/dialogs/dialog_error_line.h"
#include "ui/l10n/app_localizations.h"
#include "core/security/security_service.h"
#include "core/base/futures.h"
#include "ui/dialogs/password_rules.h"
#include "ui/kit/app_theme.h"
#include "ui/kit/busy_spinner.h"
#include "ui/kit/dialog_fit.h"
#include "ui/kit/icons/icons.h"

namespace {

// Makes a masked field whose mask character is set by style sheet. Both the password and the
// confirm field use it.
QLineEdit* passwordEdit(QWidget* parent) {
  auto* e = new QLineEdit(parent);
  e->setEchoMode(QLineEdit::Password);
  e->setStyleSheet(QStringLiteral("lineedit-password-character: 8226;"));  // "•"
  return e;
}

}  // namespace

ComposerPasswordDialog::ComposerPasswordDialog(bool isRecovery, QWidget* parent)
    : QDialog(parent), isRecovery_(isRecovery) {
  setObjectName(QStringLiteral("composerPasswordDialog"));
  setModal(true);
  setMinimumWidth(360);
  const ThemeColors& c = AppTheme::current();

  auto* layout = new QVBoxLayout(this);
  auto* titleRow = new QHBoxLayout();
  titleIcon_ = new QLabel(this);
  titleIcon_->setPixmap(Icons::pixmap(Icons::Name::lockOutline, c.onSurface, 22, devicePixelRatioF()));
  title_ = new QLabel(this);
  title_->setObjectName(QStringLiteral("title"));
  QFont tf = title_->font();
  tf.setPointSizeF(tf.pointSizeF() * 1.2);
  tf.setBold(true);
  title_->setFont(tf);
  titleRow->addWidget(titleIcon_);
  titleRow->addWidget(title_, 1);
  layout->addLayout(titleRow);

  subtitle_ = new QLabel(this);
  subtitle_->setObjectName(QStringLiteral("subtitle"));
  subtitle_->setWordWrap(true);
  layout->addWidget(subtitle_);

  // The warning widgets exist only in set-up mode. In recovery mode `warning_` stays null, and
  // retranslate() checks for that.
  if (!isRecovery_) {
    warningBox_ = new QWidget(this);
    warningBox_->setObjectName(QStringLiteral("warningBox"));
    QColor container = c.error;
    container.setAlphaF(0.12);
    warningBox_->setAttribute(Qt::WA_StyledBackground);
    warningBox_->setStyleSheet(QStringLiteral("#warningBox { background: %1; border-radius: 8px; } QLabel { color: %2; }")
                                   .arg(container.name(QColor::HexArgb), c.error.name()));
    auto* wl = new QHBoxLayout(warningBox_);
    warningIcon_ = new QLabel(warningBox_);
    warningIcon_->setPixmap(Icons::pixmap(Icons::Name::warning, c.error, 20, devicePixelRatioF()));
    warningIcon_->setAlignment(Qt::AlignTop);
    warning_ = new QLabel(warningBox_);
    warning_->setWordWrap(true);
    wl->addWidget(warningIcon_);
    wl->addWidget(warning_, 1);
    layout->addWidget(warningBox_);
  }

  password_ = passwordEdit(this);
  password_->setObjectName(QStringLiteral("password"));
  layout->addWidget(password_);
  // Any edit clears a shown error, so a stale message never sits next to changed input.
  connect(password_, &QLineEdit::textChanged, this, [this] { setError(std::nullopt); });
  if (!isRecovery_) {
    confirm_ = passwordEdit(this);
    confirm_->setObjectName(QStringLiteral("confirm"));
    layout->addWidget(confirm_);
    connect(confirm_, &QLineEdit::textChanged, this, [this] { setError(std::nullopt); });
  }

  error_ = makeDialogErrorLine(this, QStringLiteral("error"), c.error);
  layout->addWidget(error_);

  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  cancel_ = new QPushButton(this);
  cancel_->setObjectName(QStringLiteral("cancel"));
  submit_ = new QPushButton(this);
  submit_->setObjectName(QStringLiteral("submit"));
  // Only a click submits: no button is the dialog's default for Enter.
  for (QPushButton* b : {cancel_, submit_}) {
    b->setAutoDefault(false);
    b->setDefault(false);
  }
  // The spinner is laid out inside the submit button itself. While loading, retranslate() blanks
  // the button text so only the ring shows.
  auto* ringLayout = new QHBoxLayout(submit_);
  ringLayout->setContentsMargins(0, 0, 0, 0);
  // The ring stands in for the label while the dialog works.
  auto* ring = new BusySpinner(16, 2, submit_);
  ring->setColor(c.onSurfaceVariant);
  ring->setAttribute(Qt::WA_TransparentForMouseEvents);
  spinner_ = ring;
  ringLayout->addWidget(spinner_, 0, Qt::AlignCenter);
  spinner_->hide();
  buttons->addWidget(cancel_);
  buttons->addWidget(submit_);
  layout->addLayout(buttons);

  connect(cancel_, &QPushButton::clicked, this, [this] {
    // Ignored while an operation runs; reject() is overridden the same way so Escape is ignored
    // too.
    if (!isLoading_) done(QDialog::Rejected);
  });
  connect(submit_, &QPushButton::clicked, this, &ComposerPasswordDialog::submit);
  // The error line appears under the wrapped warning: the dialog grows rather than clip it.
  DialogFit::growWithContent(this);

  retranslate();
  password_->setFocus();
}

ComposerPasswordDialog* ComposerPasswordDialog::ask(QWidget* parent, bool isRecovery, std::function<void(bool)> done) {
  // The dialog is parented to the window rather than to `parent`. `owner` tracks `parent`
  // separately, so `done` is skipped when `parent` has been deleted before the dialog finishes.
  auto* dialog = new ComposerPasswordDialog(isRecovery, parent ? parent->window() : nullptr);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  QPointer<QWidget> owner(parent);
  connect(dialog, &QDialog::finished, dialog, [owner, done = std::move(done)](int result) {
    if (!owner) return;
    done(result == QDialog::Accepted);
  });
  dialog->open();
  // Focus is set again after open(), which may have moved it.
  dialog->password_->setFocus();
  return dialog;
}

void ComposerPasswordDialog::reject() {
  if (isLoading_) return;
  QDialog::reject();
}

void ComposerPasswordDialog::submit() {
  if (isLoading_) return;
  const AppLocalizations& t = AppLocalizations::of(this);
  const QString password = password_->text();  // as typed: never trimmed
  // Re-entering an existing password checks only that one was typed; a new one gets every check.
  const std::optional<PasswordRules::Problem> problem =
      isRecovery_ ? PasswordRules::checkNew(password, password) : PasswordRules::checkNew(password, confirm_->text());
  if (problem) {
    setError(PasswordRules::message(*problem, t));
    return;
  }
  // The future can complete after the dialog was closed and deleted. Each continuation checks
  // `self` first and does nothing then.
  QPointer<ComposerPasswordDialog> self(this);
  if (isRecovery_) {
    setLoading(true);
    QFuture<bool> f = SecurityService::recoverWithPassword(password);
    f.then(this, [self](QFuture<bool> done) {
       if (!self) return;
       bool ok = false;
       try {
         // result() rethrows an exception stored in the future. That path goes to operationFailed,
         // which also clears the loading state.
         ok = done.result();
       } catch (const std::exception& e) {
         self->operationFailed(QString::fromUtf8(e.what()));
         return;
       }
       self->setLoading(false);
       // A false result means the password did not match. Loading is cleared first so the user can
       // edit and retry.
       if (!ok) {
         self->setError(AppLocalizations::of(self).incorrectPassword());
         return;
       }
       self->accept();
     });
    return;
  }
  // Sync may have brought another device's password data since the dialog opened: setting up a
  // new password now would replace it and lock every memo secured under it.
  if (SecurityService::state() != SecurityState::virgin) {
    setError(t.passwordAlreadySetUp());
    return;
  }
  setLoading(true);
  Futures::whenFinished(SecurityService::setupPassword(password), this, [self](std::exception_ptr error) {
    if (!self) return;
    if (error) {
      // The generic failure message is shown first. An alreadySetUp SecurityError then replaces it
      // with the specific text; any other error keeps the generic one.
      self->operationFailed(Futures::describe(error));
      try {
        std::rethrow_exception(error);
      } catch (const SecurityError& e) {
        if (e.kind() == SecurityError::Kind::alreadySetUp) {
          self->setError(AppLocalizations::of(self).passwordAlreadySetUp());
        }
      } catch (...) {
      }
      return;
    }
    // Loading is cleared before accept(), so the dialog never closes while Cancel is disabled.
    self->setLoading(false);
    self->accept();
  });
}

// What the user sees when the password data could not be written or read: the reason in the
// error line, the dialog open for another try or Cancel.
void ComposerPasswordDialog::operationFailed(const QString& why) {
  qDebug().noquote() << "[ComposerPasswordDialog] password operation error:" << why;
  setLoading(false);
  setError(AppLocalizations::of(this).passwordOperationFailed());
}

void ComposerPasswordDialog::setError(std::optional<QString> text) {
  // std::nullopt hides the line and empties it. errorText() returns exactly what was last set
  // here.
  errorText_ = std::move(text);
  error_->setText(errorText_.value_or(QString()));
  error_->setVisible(errorText_.has_value());
}

void ComposerPasswordDialog::setLoading(bool loading) {
  isLoading_ = loading;
  cancel_->setEnabled(!loading);
  submit_->setEnabled(!loading);
  spinner_->setVisible(loading);
  // Toggles the submit label between empty (spinner) and its text.
  retranslate();
}

void ComposerPasswordDialog::retranslate() {
  const AppLocalizations& t = AppLocalizations::of(this);
  title_->setText(isRecovery_ ? t.reenterPassword() : t.setSecurityPassword());
  subtitle_->setText(isRecovery_ ? t.secureStorageReset() : t.passwordSetupPrompt());
  if (warning_) warning_->setText(t.passwordSetupWarning());
  password_->setPlaceholderText(isRecovery_ ? t.enterExistingPassword() : t.enterPassword());
  if (confirm_) confirm_->setPlaceholderText(t.confirmPassword());
  cancel_->setText(t.cancel());
  const QString label = isRecovery_ ? t.confirm() : t.setPassword();
  // The minimum width follows the label, not the current text, so the button keeps its size when
  // the label is blanked for the spinner. For a label 80 px wide the minimum is 112 px.
  submit_->setMinimumWidth(submit_->fontMetrics().horizontalAdvance(label) + 32);
  submit_->setText(isLoading_ ? QString() : label);
  setWindowTitle(title_->text());
}

void ComposerPasswordDialog::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  if (event->type() == QEvent::LanguageChange) retranslate();
}
