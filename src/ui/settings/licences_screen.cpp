/*
 * Shows a list of libraries read from the resource index ":/licences/index.tsv" and, for the
 * selected one, the licence text in "<id>.txt" from the same resource folder. The constructor
 * reads the index once into libraries_ and selects the first row, which fills the text pane
 * through showLibrary. The back button and Escape both pop the page from its Navigator, and a
 * language change sets the title again.
 */
#include "ui/settings/licences_screen.h"

#include <QEvent>
#include <QFile>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui/kit/app_theme.h"
#include "ui/kit/icons/icons.h"
#include "ui/kit/navigator.h"
#include "ui/l10n/app_localizations.h"
#include "ui/settings/settings_rows.h"

namespace {

// Returns an empty string when the resource is missing; the contents are decoded as UTF-8.
QString resourceText(const QString& name) {
  QFile f(QStringLiteral(":/licences/") + name);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(f.readAll());
}

}  // namespace

QList<LicencesScreen::Library> LicencesScreen::libraries() {
  QList<Library> out;
  // One library per non-empty line, tab-separated as id, name, package and version; lines with
  // fewer than four fields are skipped and extra fields are ignored. A line "x\tX\tx-pkg\t1.0"
  // gives id x, name X, version 1.0.
  const QStringList lines = resourceText(QStringLiteral("index.tsv")).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  for (const QString& line : lines) {
    const QStringList f = line.split(QLatin1Char('\t'));
    if (f.size() < 4) continue;
    out.append({f[0], f[1], f[2], f[3]});
  }
  return out;
}

QString LicencesScreen::licenceText(const QString& id) {
  // The index is read again on each call, and text is returned only for listed ids, so an unlisted
  // id gives an empty string even when a file of that name exists.
  for (const Library& l : libraries()) {
    if (l.id == id) return resourceText(id + QStringLiteral(".txt"));
  }
  return {};
}

LicencesScreen::LicencesScreen(QWidget* parent) : QWidget(parent), libraries_(libraries()) {
  setObjectName(QStringLiteral("licencesScreen"));
  setAutoFillBackground(true);
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);

  titleBar_ = new SettingsTitleBar(this);
  connect(titleBar_, &SettingsTitleBar::backClicked, this, &LicencesScreen::closeViewer);
  root->addWidget(titleBar_);

  auto* body = new QHBoxLayout();
  body->setContentsMargins(8, 0, 8, 8);
  list_ = new QListWidget(this);
  list_->setObjectName(QStringLiteral("libraries"));
  list_->setFixedWidth(280);
  list_->setFrameShape(QFrame::NoFrame);
  for (const Library& l : libraries_) {
    // The version goes on a second line when it is present; the id travels as item data for
    // lookup.
    auto* item = new QListWidgetItem(l.version.isEmpty() ? l.name : l.name + QLatin1Char('\n') + l.version, list_);
    item->setData(Qt::UserRole, l.id);
    item->setSizeHint(QSize(260, 52));
  }
  text_ = new QPlainTextEdit(this);
  text_->setObjectName(QStringLiteral("licenceText"));
  text_->setReadOnly(true);
  text_->setFrameShape(QFrame::NoFrame);
  text_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  body->addWidget(list_);
  body->addWidget(text_, 1);
  root->addLayout(body, 1);

  // Connected before row 0 is selected, so that selection fills the text pane; with no libraries
  // the pane stays empty.
  connect(list_, &QListWidget::currentRowChanged, this, &LicencesScreen::showLibrary);
  retranslate();
  if (!libraries_.isEmpty()) list_->setCurrentRow(0);
}

void LicencesScreen::showLibrary(int row) {
  // Out-of-range rows, including -1 when the selection is cleared, empty the text pane.
  if (row < 0 || row >= libraries_.size()) {
    text_->clear();
    return;
  }
  text_->setPlainText(resourceText(libraries_[row].id + QStringLiteral(".txt")));
}

void LicencesScreen::retranslate() { titleBar_->setTitle(AppLocalizations::of(this).openSourceLicenses()); }

void LicencesScreen::closeViewer() {
  // Does nothing when the screen is not inside a Navigator.
  if (Navigator* nav = Navigator::of(this)) nav->popPage(this);
}

void LicencesScreen::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The base handler runs first; a language change then sets the title again in the new language.
  if (event->type() == QEvent::LanguageChange) retranslate();
}

void LicencesScreen::keyPressEvent(QKeyEvent* event) {
  // Escape is consumed here and closes the page; every other key goes to the default handling.
  if (event->key() == Qt::Key_Escape) {
    closeViewer();
    return;
  }
  QWidget::keyPressEvent(event);
}
