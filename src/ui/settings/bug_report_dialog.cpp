/*
 * Builds the bug-report form, keeps one optional screenshot in memory and sends the form through
 * BugReportService, with a spinner drawn inside the Submit button while the request runs. The
 * constructor lays out the widgets and ends with showScreenshotState, so the attach button starts
 * in its empty state. ask creates a self-deleting instance and opens it through OutsideTapCloser.
 * pickScreenshot and submit both return at once while loading_ is set. Each asynchronous reply is
 * guarded by a QPointer, so a dialog closed mid-request drops the answer. Tests can replace the
 * image picker for the whole process through a function-local static.
 */
#include "ui/settings/bug_report_dialog.h"

#include <QComboBox>
#include <QDebug>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/diagnostics/bug_report_service.h"
#include "core/text/ecma_text.h"
#include "ui/dialogs/dialog_error_line.h"
#include "ui/dialogs/outside_tap_closer.h"
#include "ui/kit/app_theme.h"
#include "ui/kit/busy_spinner.h"
#include "ui/kit/icons/icons.h"
#include "ui/l10n/app_localizations.h"

namespace {

// One picker shared by every dialog in the process, created empty on first use; while it is empty
// the real file dialog is used.
BugReportDialog::ImagePicker& pickerOverride() {
  static BugReportDialog::ImagePicker p;
  return p;
}

// getOpenFileName gives an empty path when the user cancels, and that becomes nullopt here.
std::optional<QString> pickWithFileDialog(QWidget* parent) {
  const QString path = QFileDialog::getOpenFileName(parent, AppLocalizations::of().attachScreenshot(), QString(),
                                                    QStringLiteral("Images (*.png *.jpg *.jpeg *.gif *.webp *.bmp)"));
  if (path.isEmpty()) return std::nullopt;
  return path;
}

// The height is fixed to the requested number of lines plus 16 pixels for frame and padding; with
// a 17-pixel line spacing and 4 lines the field is 84 pixels tall. Tab moves focus instead of
// typing a tab.
QPlainTextEdit* textField(const QString& hint, int lines, QWidget* parent) {
  auto* field = new QPlainTextEdit(parent);
  field->setPlaceholderText(hint);
  field->setTabChangesFocus(true);
  const int lineHeight = field->fontMetrics().lineSpacing();
  field->setFixedHeight(lineHeight * lines + 16);
  return field;
}

}  // namespace

BugReportDialog::BugReportDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("bugReportDialog"));
  const AppLocalizations& t = AppLocalizations::of();
  const ThemeColors& c = AppTheme::current();
  setWindowTitle(t.reportABug());
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(24, 20, 24, 16);
  root->setSpacing(12);

  auto* titleRow = new QHBoxLayout();
  auto* icon = new QLabel(this);
  icon->setPixmap(Icons::pixmap(Icons::Name::bug, c.onSurface, 24, devicePixelRatioF()));
  auto* title = new QLabel(t.reportABug(), this);
  title->setTextFormat(Qt::PlainText);
  QFont tf = title->font();
  tf.setPixelSize(20);
  title->setFont(tf);
  titleRow->addWidget(icon);
  titleRow->addWidget(title, 1);
  root->addLayout(titleRow);

  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* content = new QWidget(scroll);
  content->setFixedWidth(400);
  auto* col = new QVBoxLayout(content);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(10);
  auto* typeLabel = new QLabel(t.issueType(), content);
  typeLabel->setTextFormat(Qt::PlainText);
  col->addWidget(typeLabel);
  // Each item carries the service's report type code as its data, so reportType() returns the code
  // rather than the translated label; the labels array is matched to reportTypes() by position.
  type_ = new QComboBox(content);
  type_->setObjectName(QStringLiteral("issueType"));
  const QString labels[] = {t.appCrash(), t.uiIssue(), t.syncIssue(), t.paymentIssue(), t.other()};
  for (int i = 0; i < BugReportService::reportTypes().size(); ++i) type_->addItem(labels[i], BugReportService::reportTypes()[i]);
  // Starts on the item whose data is "other".
  type_->setCurrentIndex(type_->findData(QStringLiteral("other")));
  col->addWidget(type_);
  description_ = textField(t.whatWentWrong(), 4, content);
  description_->setObjectName(QStringLiteral("description"));
  col->addWidget(description_);
  steps_ = textField(t.reproduceStepsHint(), 3, content);
  steps_->setObjectName(QStringLiteral("steps"));
  col->addWidget(steps_);
  screenshot_ = new QPushButton(content);
  screenshot_->setObjectName(QStringLiteral("screenshot"));
  // Not auto-default, so focusing it never makes it the default button and Enter does not open the
  // picker.
  screenshot_->setAutoDefault(false);
  connect(screenshot_, &QPushButton::clicked, this, &BugReportDialog::pickScreenshot);
  col->addWidget(screenshot_, 0, Qt::AlignLeft);
  error_ = makeDialogErrorLine(content, QStringLiteral("error"), c.error);
  col->addWidget(error_);
  scroll->setWidget(content);
  scroll->setFixedWidth(400 + 4);
  // The minimum height is the content's natural height plus 40, capped at 420; taller content
  // scrolls. A 300-pixel form asks for 340, a 500-pixel one for 420.
  scroll->setMinimumHeight(qMin(content->sizeHint().height() + 40, 420));
  root->addWidget(scroll, 1);

  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  cancel_ = new QPushButton(t.cancel(), this);
  cancel_->setObjectName(QStringLiteral("cancel"));
  submit_ = new QPushButton(t.submit(), this);
  submit_->setObjectName(QStringLiteral("submit"));
  submit_->setMinimumWidth(submit_->fontMetrics().horizontalAdvance(t.submit()) + 32);
  // Neither button is default or auto-default, so Enter in a text field neither submits nor
  // cancels the form.
  for (QPushButton* b : {cancel_, submit_}) {
    b->setAutoDefault(false);
    b->setDefault(false);
    buttons->addWidget(b);
  }
  // The spinner sits in a layout installed on the Submit button itself, centred on it; setLoading
  // empties the button text so only the ring shows.
  auto* inner = new QHBoxLayout(submit_);
  inner->setContentsMargins(0, 0, 0, 0);
  auto* ring = new BusySpinner(16, 2, submit_);
  ring->setColor(c.onSurfaceVariant);
  ring_ = ring;
  inner->addWidget(ring_, 0, Qt::AlignCenter);
  ring_->hide();
  root->addLayout(buttons);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  connect(submit_, &QPushButton::clicked, this, &BugReportDialog::submit);
  showScreenshotState();
}

BugReportDialog* BugReportDialog::ask(QWidget* anchor, std::function<void()> sent) {
  // Parented to the anchor's top-level window; with no anchor the dialog has no parent.
  auto* dialog = new BugReportDialog(anchor ? anchor->window() : nullptr);
  // The dialog deletes itself once closed, so the returned pointer is only usable while it is
  // open.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  // The QPointer lets the accepted handler skip `sent` when the anchor was destroyed before the
  // report went through.
  QPointer<QWidget> owner(anchor);
  connect(dialog, &QDialog::accepted, dialog, [owner, sent = std::move(sent)] {
    if (owner && sent) sent();
  });
  OutsideTapCloser::open(dialog);
  dialog->description_->setFocus();
  return dialog;
}

QString BugReportDialog::reportType() const { return type_->currentData().toString(); }

// A hidden error line counts as no error, even if it still holds text.
QString BugReportDialog::errorText() const { return error_->isHidden() ? QString() : error_->text(); }

void BugReportDialog::setError(const QString& text) {
  error_->setText(text);
  error_->setVisible(!text.isEmpty());
}

// Only the three buttons are disabled; the dialog itself can still be closed by Escape or an
// outside press while a request runs.
void BugReportDialog::setLoading(bool loading) {
  loading_ = loading;
  for (QWidget* w : {static_cast<QWidget*>(cancel_), static_cast<QWidget*>(submit_), static_cast<QWidget*>(screenshot_)}) {
    w->setEnabled(!loading);
  }
  // The text is emptied while loading so the spinner is the only thing drawn on the button, and is
  // read again from the current localization when loading ends.
  submit_->setText(loading ? QString() : AppLocalizations::of(this).submit());
  ring_->setVisible(loading);
}

void BugReportDialog::showScreenshotState() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const ThemeColors& c = AppTheme::current();
  const bool attached = screenshotBytes_.has_value();
  screenshot_->setIcon(Icons::icon(attached ? Icons::Name::check : Icons::Name::image, c.onSurface, 20));
  screenshot_->setText(attached ? t.screenshotAttached() : t.attachScreenshot());
}

void BugReportDialog::pickScreenshot() {
  // picking_ stops re-entry while the modal file dialog runs its own event loop, for example a
  // second click delivered during it.
  if (loading_ || picking_) return;
  picking_ = true;
  const ImagePicker& picker = pickerOverride();
  std::optional<QString> path = picker ? picker(this) : pickWithFileDialog(this);
  picking_ = false;
  if (!path) return;  // cancelled: an earlier image stays
  // The read is asynchronous; the QPointer drops the result if the dialog was deleted in the
  // meantime.
  QPointer<BugReportDialog> self(this);
  BugReportService::readScreenshot(*path).then(this, [self](BugReportService::Screenshot shot) {
    if (!self) return;
    using Problem = BugReportService::Screenshot::Problem;
    // A too-large file only shows an error; any screenshot attached earlier stays in place.
    if (shot.problem == Problem::tooLarge) {
      self->setError(AppLocalizations::of(self).screenshotTooLarge());
      return;
    }
    // Another failure to read is not worth a message: the report can still be sent.
    if (shot.problem != Problem::none) return;
    // A successful read replaces any earlier image and clears a leftover error, such as a
    // too-large message from the previous pick.
    self->screenshotBytes_ = std::move(shot.bytes);
    self->setError({});
    self->showScreenshotState();
  });
}

void BugReportDialog::submit() {
  if (loading_) return;
  const AppLocalizations& t = AppLocalizations::of(this);
  // Only the description is required. Whitespace-only text counts as empty after trimming, and the
  // check runs before any loading state is set.
  if (EcmaText::trim(description_->toPlainText()).isEmpty()) {
    setError(t.pleaseDescribeTheIssue());
    return;
  }
  setLoading(true);
  setError({});
  BugReportService::Report report;
  report.reportType = reportType();
  report.description = description_->toPlainText();
  report.steps = steps_->toPlainText();
  // The typed text is sent untrimmed, and the screenshot is taken as it stands at the moment of
  // submitting.
  report.screenshot = screenshotBytes_;
  QPointer<BugReportDialog> self(this);
  // Shared by a non-200 reply, an exception from the future and cancellation: it stops the spinner
  // and shows the send-failed message, leaving every input as typed.
  auto failed = [self] {
    if (!self) return;
    self->setLoading(false);
    self->setError(AppLocalizations::of(self).sendFailed());
  };
  BugReportService::send(report)
      .then(this,
            [self, failed](QFuture<int> f) {
              if (!self) return;
              // status stays 0 when result() throws, so an exception takes the same failure path
              // as a bad status.
              int status = 0;
              try {
                status = f.result();
              } catch (const std::exception& e) {
                qWarning().noquote() << "[BugReportDialog] sending failed:" << e.what();
              }
              // Only 200 counts as sent; anything else keeps what was typed for another try.
              if (status != 200) {
                failed();
                return;
              }
              self->setLoading(false);
              // Accepting runs the handler set up in ask and, with WA_DeleteOnClose, deletes the
              // dialog.
              self->accept();
            })
      .onCanceled(this, failed);
}

// Replaces the shared picker for every later pick in every dialog until it is set again; an empty
// function brings back the file dialog.
void BugReportDialog::setImagePickerForTest(ImagePicker picker) { pickerOverride() = std::move(picker); }
