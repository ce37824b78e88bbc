/*
 * Asks for a download file name. The dialog holds a line edit sized to the suggested name, an
 * extension label after it, and Save/Cancel buttons. onConfirm trims the text and accepts only a
 * name that is not blank. showDownloadNameDialog turns the self-deleting dialog into a future.
 * That future is resolved once, on `finished` or on destruction, with the chosen name or none.
 */
#include "ui/dialogs/download_name_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPromise>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

#include "ui/l10n/app_localizations.h"
#include "core/text/ecma_text.h"
#include "ui/kit/app_theme.h"

namespace {
// Upper bound in pixels for the content width the field is sized to; longer names scroll.
constexpr int kMaxNameWidth = 560;
}  // namespace

DownloadNameDialog::DownloadNameDialog(const QString& suggestedName, const QString& extension, QWidget* parent)
    : QDialog(parent) {
  const AppLocalizations& t = AppLocalizations::of(parent);
  setWindowTitle(t.fileName());
  setModal(true);

  auto* title = new QLabel(t.fileName(), this);
  title->setTextFormat(Qt::PlainText);
  QFont titleFont = title->font();
  titleFont.setPixelSize(20);
  title->setFont(titleFont);

  field_ = new QLineEdit(suggestedName, this);
  field_->setObjectName(QStringLiteral("downloadNameField"));
  field_->selectAll();
  {
    // Wide enough to show the suggested name whole (a generated one is "IMG_20250305_140709" or a
    // custom prefix before it); a long original name beyond the bound scrolls in the field.
    const QFontMetrics fm(field_->font());
    const QMargins text = field_->textMargins();
    QStyleOptionFrame option;
    option.initFrom(field_);
    option.lineWidth = field_->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, field_);
    // Content width is the name's advance plus one 'x' and 2 px of padding on each side plus the
    // text margins. For a 150 px name, a 7 px 'x' and zero margins that is 161. The result is
    // clamped to kMaxNameWidth before the style adds the frame.
    const int contents = fm.horizontalAdvance(suggestedName) + fm.horizontalAdvance(QLatin1Char('x')) + 2 * 2 +
                         text.left() + text.right();
    const QSize wanted = field_->style()->sizeFromContents(QStyle::CT_LineEdit, &option,
                                                           QSize(std::min(contents, kMaxNameWidth), fm.height()), field_);
    // Never narrower than the field's own size hint, even for a short or empty suggestion.
    field_->setMinimumWidth(std::max(field_->sizeHint().width(), wanted.width()));
  }
  extension_ = new QLabel(extension, this);
  extension_->setTextFormat(Qt::PlainText);
  QPalette pal = extension_->palette();
  pal.setColor(QPalette::WindowText, AppTheme::current().onSurfaceVariant);
  extension_->setPalette(pal);

  auto* row = new QHBoxLayout;
  row->addWidget(field_, 1);
  row->addSpacing(8);
  row->addWidget(extension_);

  cancel_ = new QPushButton(t.cancel(), this);
  save_ = new QPushButton(t.save(), this);
  cancel_->setAutoDefault(false);
  save_->setAutoDefault(false);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(cancel_);
  buttons->addWidget(save_);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 20, 24, 16);
  column->setSpacing(16);
  column->addWidget(title);
  column->addLayout(row);
  column->addLayout(buttons);

  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  connect(save_, &QPushButton::clicked, this, &DownloadNameDialog::onConfirm);
  connect(field_, &QLineEdit::returnPressed, this, &DownloadNameDialog::onConfirm);
  field_->setFocus(Qt::OtherFocusReason);
}

void DownloadNameDialog::onConfirm() {
  const QString name = EcmaText::trim(field_->text());
  // A blank or all-whitespace entry does nothing and leaves the dialog open.
  if (name.isEmpty()) return;
  chosen_ = name;
  accept();
}

QFuture<std::optional<QString>> showDownloadNameDialog(QWidget* context, const QString& suggestedName,
                                                       const QString& extension) {
  auto promise = std::make_shared<QPromise<std::optional<QString>>>();
  promise->start();
  QFuture<std::optional<QString>> future = promise->future();
  // Without a context there is no window to attach to, so the answer is none at once.
  if (!context) {
    promise->addResult(std::nullopt);
    promise->finish();
    return future;
  }
  auto* dialog = new DownloadNameDialog(suggestedName, extension, context->window());
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  QObject::connect(dialog, &QDialog::finished, dialog, [dialog, promise](int) {
    // chosenName() is none on Cancel or Escape, because only onConfirm sets it.
    promise->addResult(dialog->chosenName());
    promise->finish();
  });
  // A dialog that goes away without finishing (its window closed) answers none.
  QObject::connect(dialog, &QObject::destroyed, [promise] {
    // `finished` has usually resolved the promise already. This check keeps it from being finished
    // a second time.
    if (!promise->future().isFinished()) {
      promise->addResult(std::nullopt);
      promise->finish();
    }
  });
  dialog->open();
  dialog->nameField()->setFocus(Qt::OtherFocusReason);
  return future;
}
