/*
 * Rebuilds the Info panel from scratch on each build: four FAQ questions from kFaq, each followed
 * by its answer only when its index is in expanded_, then a placeholder box for the usage guide
 * and a tile that opens the bug report. Tapping a question toggles its index and asks the owning
 * page to rebuild, so which entries are open lives in the panel and outlasts the widgets, which
 * are recreated. FaqQuestion is a custom-painted button whose height follows its wrapped text.
 */
#include "ui/settings/info_panel.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include "ui/kit/app_theme.h"
#include "ui/l10n/app_localizations.h"
#include "ui/settings/bug_report_dialog.h"
#include "ui/settings/options_screen.h"
#include "ui/kit/icons/icons.h"
#include "ui/settings/settings_rows.h"

namespace {

// The question of one FAQ entry with the arrow that shows whether it is open.
class FaqQuestion : public QAbstractButton {
 public:
  // Tab-focusable and hover-tracked so paintRowHighlight can show hover; the arrow direction is
  // fixed at construction because the whole row is recreated on each toggle.
  FaqQuestion(const QString& question, bool expanded, QWidget* parent) : QAbstractButton(parent), expanded_(expanded) {
    setText(question);
    setAccessibleName(question);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  }
  bool hasHeightForWidth() const override { return true; }
  // Wraps the text in the width minus 16 on the left and 48 for the arrow, then adds 24 for top
  // and bottom padding, never less than 48. A 240-pixel width leaves 176 for text; two 18-pixel
  // lines give 36 + 24 = 60.
  int heightForWidth(int w) const override {
    const QFontMetrics fm(textFont());
    const QRect r = fm.boundingRect(QRect(0, 0, qMax(1, w - 16 - 48), 10000), Qt::TextWordWrap, text());
    return qMax(48, r.height() + 24);
  }
  // The preferred width is 240, with the height that width needs.
  QSize sizeHint() const override { return QSize(240, heightForWidth(240)); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ThemeColors& c = AppTheme::current();
    paintRowHighlight(p, *this, rect(), 10);
    p.setFont(textFont());
    p.setPen(c.onSurface);
    // Draws inside the same 16/12/48/12 insets that heightForWidth measured with, so the wrapped
    // text fits the row height.
    p.drawText(rect().adjusted(16, 12, -48, -12), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, text());
    // The arrow sits in a 22-pixel square 38 pixels from the right edge, centred vertically.
    Icons::paint(p, expanded_ ? Icons::Name::expandLess : Icons::Name::expandMore,
                         QRectF(width() - 38, height() / 2.0 - 11, 22, 22), c.onSurfaceVariant);
  }

 private:
  // The 15-pixel font is used for both measuring and painting, so the two agree.
  QFont textFont() const {
    QFont f = font();
    f.setPixelSize(15);
    return f;
  }
  bool expanded_;
};

}  // namespace

// Each entry pairs a question with its answer as captureless lambdas turned into plain function
// pointers; both are resolved against the localization passed in at build time.
const InfoPanel::FaqEntry InfoPanel::kFaq[4] = {
    {[](const AppLocalizations& t) { return t.faqWhenNeeded(); }, [](const AppLocalizations& t) { return t.faqWhenNeededAnswer(); }},
    {[](const AppLocalizations& t) { return t.faqCanChange(); }, [](const AppLocalizations& t) { return t.faqCanChangeAnswer(); }},
    {[](const AppLocalizations& t) { return t.faqForgotten(); }, [](const AppLocalizations& t) { return t.faqForgottenAnswer(); }},
    {[](const AppLocalizations& t) { return t.faqWhereToStore(); }, [](const AppLocalizations& t) { return t.faqWhereToStoreAnswer(); }},
};

InfoPanel::InfoPanel(OptionsScreen* page) : SettingsPanel(page) { setObjectName(QStringLiteral("infoPanel")); }

// QSet::remove returns false when the entry was closed, and it is opened then; otherwise removing
// it closes it. The page is rebuilt either way so the rows are redrawn.
void InfoPanel::toggle(int entry) {
  if (!expanded_.remove(entry)) expanded_.insert(entry);
  page()->rebuild();
}

void InfoPanel::build(QVBoxLayout* column) {
  const AppLocalizations& t = AppLocalizations::of(this);
  const ThemeColors& c = AppTheme::current();
  QWidget* host = column->parentWidget();

  column->addWidget(OptionsScreen::sectionHeader(t.faq(), host));
  for (int i = 0; i < 4; ++i) {
    auto* question = new FaqQuestion(kFaq[i].question(t), isExpanded(i), host);
    question->setObjectName(QStringLiteral("faqQuestion%1").arg(i));
    // Captures i by value so each button toggles its own entry.
    connect(question, &QAbstractButton::clicked, this, [this, i] { toggle(i); });
    column->addWidget(question);
    if (isExpanded(i)) {
      auto* answer = new QLabel(kFaq[i].answer(t), host);
      answer->setObjectName(QStringLiteral("faqAnswer%1").arg(i));
      answer->setTextFormat(Qt::PlainText);
      answer->setWordWrap(true);
      answer->setAlignment(Qt::AlignLeft | Qt::AlignTop);
      answer->setContentsMargins(16, 0, 16, 12);
      QFont af = answer->font();
      af.setPixelSize(14);
      answer->setFont(af);
      // The answer text takes the muted onSurfaceVariant color through the palette.
      QPalette ap = answer->palette();
      ap.setColor(QPalette::WindowText, c.onSurfaceVariant);
      answer->setPalette(ap);
      column->addWidget(answer);
    }
  }

  column->addWidget(OptionsScreen::sectionHeader(t.usageGuide(), host));
  auto* box = new QLabel(t.comingSoon(), host);
  box->setObjectName(QStringLiteral("comingSoon"));
  box->setTextFormat(Qt::PlainText);
  box->setAlignment(Qt::AlignCenter);
  box->setMinimumHeight(56);
  // The style is scoped to this label's object name so it reaches no other label; the background
  // is written as #RRGGBB and the text as #AARRGGBB.
  box->setStyleSheet(QStringLiteral("QLabel#comingSoon { background: %1; color: %2; border-radius: 12px; }")
                         .arg(c.surfaceContainerHighest.name(), c.onSurfaceVariant.name(QColor::HexArgb)));
  column->addWidget(box);

  column->addWidget(OptionsScreen::sectionHeader(t.reportABug(), host));
  auto* bug = OptionsScreen::buildSettingsTile(Icons::Name::bug, t.reportABug(), t.reportABugSubtitle(),
                                               [this] { launchBugReport(); }, host);
  bug->setObjectName(QStringLiteral("bugReportTile"));
  column->addWidget(bug);
}

void InfoPanel::launchBugReport() {
  // The message goes to the page only if it still exists when the report is accepted; the panel,
  // as the anchor, must also still exist for the callback to run.
  QPointer<OptionsScreen> owner(page());
  BugReportDialog::ask(this, [owner] {
    if (owner) owner->showMessage(AppLocalizations::of(owner).bugReportSent());
  });
}
