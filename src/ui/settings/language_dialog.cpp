/*
 * Builds the language picker as one custom-painted row per entry of options(), marking the row
 * whose code equals the current locale held by AppShell's notifier. A click applies and stores
 * that code, then accepts. The system-default option carries no code, so its row is current
 * exactly when the notifier holds no value. ask opens a self-deleting instance through
 * OutsideTapCloser and runs its callback only on accept.
 */
#include "ui/settings/language_dialog.h"

#include <QAbstractButton>
#include <QDebug>
#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include "core/store/boxwell_service.h"
#include "ui/dialogs/outside_tap_closer.h"
#include "ui/kit/app_shell.h"
#include "ui/kit/app_theme.h"
#include "ui/l10n/app_localizations.h"
#include "ui/kit/icons/icons.h"
#include "ui/settings/settings_rows.h"

namespace {

// One option: its label and, when it is the current choice, a check mark at the end.
class OptionRow : public QAbstractButton {
 public:
  // The current flag is also set as the dynamic property "current", so it can be read without the
  // paint code.
  OptionRow(const QString& label, bool current, QWidget* parent) : QAbstractButton(parent), current_(current) {
    setText(label);
    setAccessibleName(label);
    setCheckable(false);
    setProperty("current", current);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }
  QSize sizeHint() const override { return QSize(260, 48); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ThemeColors& c = AppTheme::current();
    paintRowHighlight(p, *this, rect(), 8);
    QFont f = font();
    f.setPixelSize(15);
    // The current row is bold as well as checked.
    f.setBold(current_);
    p.setFont(f);
    p.setPen(c.onSurface);
    // The text is elided to the width minus 64 so it never runs under the check mark on the right.
    p.drawText(rect().adjusted(16, 0, -48, 0), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(f).elidedText(text(), Qt::ElideRight, width() - 64));
    if (current_) {
      Icons::paint(p, Icons::Name::check, QRectF(width() - 40, height() / 2.0 - 11, 22, 22), c.primary);
    }
  }

 private:
  bool current_;
};

}  // namespace

QList<LanguageDialog::Option> LanguageDialog::options() {
  // Only the system-default label is localized; each language name stays in its own language. The
  // list is built on each call, so that label follows the language in effect.
  return {{AppLocalizations::of().systemDefault(), std::nullopt},
          {QStringLiteral("한국어"), QStringLiteral("ko")},
          {QStringLiteral("English"), QStringLiteral("en")}};
}

LanguageDialog::LanguageDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("languageDialog"));
  const AppLocalizations& t = AppLocalizations::of();
  setWindowTitle(t.selectLanguage());
  setMinimumWidth(300);
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(16, 20, 16, 16);
  col->setSpacing(2);
  auto* title = new QLabel(t.selectLanguage(), this);
  title->setObjectName(QStringLiteral("title"));
  title->setTextFormat(Qt::PlainText);
  title->setContentsMargins(8, 0, 8, 8);
  QFont tf = title->font();
  tf.setPixelSize(20);
  title->setFont(tf);
  col->addWidget(title);
  const std::optional<QString> current = AppShell::localeNotifier().value();
  for (const Option& option : options()) {
    // optional equality makes nullopt equal to nullopt, so with no stored locale the system row is
    // current; a code matches only the same string.
    auto* row = new OptionRow(option.label, option.code == current, this);
    // Object names come out as "option_ko", "option_en" or "option_system".
    row->setObjectName(option.code ? QStringLiteral("option_") + *option.code : QStringLiteral("option_system"));
    // The code is copied into the lambda because option belongs to a temporary list that ends with
    // the loop.
    const std::optional<QString> code = option.code;
    connect(row, &QAbstractButton::clicked, this, [this, code] { choose(code); });
    col->addWidget(row);
    rows_.append(row);
  }
}

void LanguageDialog::choose(const std::optional<QString>& code) {
  // The language is applied before storing, so the switch happens even when the write fails.
  AppShell::localeNotifier().set(code);
  // The choice is in effect already; a failed write only means the next start follows the
  // earlier setting.
  try {
    BoxwellService::setLocale(code);
  } catch (const std::exception& e) {
    qWarning() << "[LanguageDialog] storing the language failed:" << e.what();
  }
  // Accepting closes the dialog and runs the callback passed to ask.
  accept();
}

LanguageDialog* LanguageDialog::ask(QWidget* anchor, std::function<void()> chosen) {
  // Parented to the anchor's window and deleted when closed, as the bug-report dialog is.
  auto* dialog = new LanguageDialog(anchor ? anchor->window() : nullptr);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  QPointer<QWidget> owner(anchor);
  connect(dialog, &QDialog::accepted, dialog, [owner, chosen = std::move(chosen)] {
    if (owner && chosen) chosen();
  });
  OutsideTapCloser::open(dialog);
  return dialog;
}
