/*
 * Builds the media settings panel: a tile previewing the download naming rule, a card of storage
 * folder paths and a card of per-folder sizes, followed by a button that clears the thumbnail
 * cache after a confirmation. Sizes are measured asynchronously once, when the panel is
 * constructed. Until they arrive sizes_ is empty and build shows a spinner; the reply stores the
 * labelled sizes and rebuilds the panel. The naming-rule sheet and the cache clear both go through
 * the owning OptionsScreen to refresh or report their results.
 */
#include "ui/settings/media_panel.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/base/size_format.h"
#include "core/media/media_storage.h"
#include "core/store/boxwell_service.h"
#include "core/store/path_service.h"
#include "ui/dialogs/confirm_dialog.h"
#include "ui/kit/app_theme.h"
#include "ui/kit/busy_spinner.h"
#include "ui/kit/icons/icons.h"
#include "ui/l10n/app_localizations.h"
#include "ui/settings/naming_rule_sheet.h"
#include "ui/settings/options_screen.h"
#include "ui/settings/settings_rows.h"

namespace {

// The shown folder labels, in MediaStorage::folders() order.
QStringList folderLabels(const AppLocalizations& t) { return {t.image(), t.video(), t.audio(), t.thumbnail()}; }

// Mono labels use the system fixed font at 13 pixels, others the label's own font at 14; the color
// is set through the palette's WindowText.
QLabel* plainLabel(const QString& text, QWidget* parent, const QColor& color, bool mono) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  QFont f = mono ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : label->font();
  f.setPixelSize(mono ? 13 : 14);
  label->setFont(f);
  QPalette p = label->palette();
  p.setColor(QPalette::WindowText, color);
  label->setPalette(p);
  return label;
}

}  // namespace

QString MediaPanel::namingRulePreview(const QString& rule, const QString& prefix, const AppLocalizations& t) {
  // Any rule other than "original" or "custom" previews as date-based. A custom rule with prefix
  // "IMG" shows the custom-prefix text followed by " (IMG)".
  if (rule == QLatin1String("original")) return t.originalFilename();
  if (rule == QLatin1String("custom")) return t.customPrefix() + QStringLiteral(" (") + prefix + QLatin1Char(')');
  return t.dateBased();
}

QString MediaPanel::formatBytes(qint64 bytes) { return SizeFormat::formatFileSize(bytes); }

MediaPanel::MediaPanel(OptionsScreen* page) : SettingsPanel(page) {
  setObjectName(QStringLiteral("mediaPanel"));
  // Measured once per opening of the page, whichever panel is shown.
  loadSizes();
}

// The labels are taken when measuring starts, so they keep the language of that moment.
void MediaPanel::loadSizes() {
  const QStringList labels = folderLabels(AppLocalizations::of(this));
  QPointer<MediaPanel> self(this);
  MediaStorage::measure(PathService::basePath()).then(this, [self, labels](QFuture<QList<qint64>> f) {
    if (!self) return;
    QList<qint64> bytes;
    // A failed measurement leaves bytes empty, and value(i, 0) then gives 0 for every folder, so
    // the spinner is still replaced; a short list gives 0 for the missing folders.
    try {
      bytes = f.result();
    } catch (...) {
    }
    QList<QPair<QString, qint64>> sizes;
    for (int i = 0; i < labels.size(); ++i) sizes.append({labels[i], bytes.value(i, 0)});
    self->sizes_ = sizes;
    // Rebuilds this panel, now with the sizes set.
    self->rebuild();
  });
}

// A one-pixel divider in the text color at 8% opacity goes between rows, none before the first;
// each row is reparented into the card.
QFrame* MediaPanel::buildInfoCard(const QList<QWidget*>& rows, QWidget* parent) {
  const ThemeColors& c = AppTheme::current();
  QFrame* card = makeRoundedBox(parent, cardColor(), QStringLiteral("infoCard"));
  auto* col = new QVBoxLayout(card);
  col->setContentsMargins(0, 4, 0, 4);
  col->setSpacing(0);
  for (int i = 0; i < rows.size(); ++i) {
    if (i > 0) {
      auto* line = new QFrame(card);
      line->setFixedHeight(1);
      QColor lc = c.onSurface;
      lc.setAlphaF(0.08);
      line->setStyleSheet(QStringLiteral("background: %1;").arg(lc.name(QColor::HexArgb)));
      col->addWidget(line);
    }
    rows[i]->setParent(card);
    col->addWidget(rows[i]);
  }
  return card;
}

QWidget* MediaPanel::buildPathRow(const QString& label, const QString& folder, QWidget* parent, int labelWidth) {
  const ThemeColors& c = AppTheme::current();
  auto* row = new QWidget(parent);
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(16, 10, 16, 10);
  QLabel* l = plainLabel(label, row, c.onSurfaceVariant, false);
  // The label column is never narrower than 50 pixels.
  l->setFixedWidth(std::max(50, labelWidth));
  line->addWidget(l);
  line->addWidget(plainLabel(folder, row, c.onSurface, true), 1);
  return row;
}

void MediaPanel::build(QVBoxLayout* column) {
  const AppLocalizations& t = AppLocalizations::of(this);
  const ThemeColors& c = AppTheme::current();
  QWidget* host = column->parentWidget();

  column->addWidget(OptionsScreen::sectionHeader(t.downloadNamingRule(), host));
  auto* rule = OptionsScreen::buildSettingsTile(
      Icons::Name::textFields, t.downloadNamingRule(),
      namingRulePreview(BoxwellService::getDownloadNamingRule(), BoxwellService::getDownloadCustomPrefix(), t),
      [this] { openNamingRuleSheet(); }, host);
  rule->setObjectName(QStringLiteral("namingRuleTile"));
  column->addWidget(rule);

  column->addWidget(OptionsScreen::sectionHeader(t.storagePath(), host));
  QList<QWidget*> paths;
  const QStringList labels = folderLabels(t);
  // The label column is 50 wide, or as wide as the longest label needs.
  int labelWidth = 0;
  QFont labelFont = host->font();
  labelFont.setPixelSize(14);
  // Width of the widest label in the 14-pixel font; 4 is added when passed on, so a widest label
  // of 60 gives 64, while 40 gives 44, which buildPathRow raises to 50.
  for (const QString& l : labels) labelWidth = std::max(labelWidth, QFontMetrics(labelFont).horizontalAdvance(l));
  for (int i = 0; i < labels.size(); ++i) {
    // Folders are matched to labels by index and shown with a trailing slash.
    paths.append(buildPathRow(labels[i], MediaStorage::folders()[i] + QLatin1Char('/'), host, labelWidth + 4));
  }
  column->addWidget(buildInfoCard(paths, host));

  column->addWidget(OptionsScreen::sectionHeader(t.cacheManagement(), host));
  // sizes_ stays unset until the measurement answers.
  if (!sizes_) {
    auto* spinner = new BusySpinner(20, 2, host);
    spinner->setObjectName(QStringLiteral("sizesSpinner"));
    spinner->setColor(c.onSurfaceVariant);
    column->addWidget(spinner, 0, Qt::AlignHCenter);
  } else {
    QList<QWidget*> rows;
    for (const auto& [label, bytes] : *sizes_) {
      auto* row = new QWidget(host);
      auto* line = new QHBoxLayout(row);
      line->setContentsMargins(16, 10, 16, 10);
      line->addWidget(plainLabel(label, row, c.onSurfaceVariant, false));
      line->addStretch(1);
      QLabel* size = plainLabel(formatBytes(bytes), row, c.onSurface, true);
      size->setObjectName(QStringLiteral("size"));
      line->addWidget(size);
      rows.append(row);
    }
    QFrame* sizes = buildInfoCard(rows, host);
    // The dynamic property tells the size card apart from the path card, since both have the
    // object name "infoCard".
    sizes->setProperty("sizesCard", true);
    column->addWidget(sizes);
  }
  column->addSpacing(12);
  auto* clear = new QPushButton(Icons::icon(Icons::Name::sweep, c.onSurface, 20), t.deleteThumbnailCache(), host);
  clear->setObjectName(QStringLiteral("deleteThumbnailCache"));
  clear->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid %1; border-radius: 8px; padding: 8px 16px; }")
                           .arg(c.outline.name(QColor::HexArgb)));
  connect(clear, &QPushButton::clicked, this, [this] { clearThumbnailCache(); });
  column->addWidget(clear, 0, Qt::AlignLeft);
}

void MediaPanel::openNamingRuleSheet() {
  QPointer<OptionsScreen> owner(page());
  // The sheet starts from the stored rule; when it reports back, the page rebuilds if it still
  // exists, so the tile preview is refreshed.
  auto* sheet = new NamingRuleSheet(this, BoxwellService::getDownloadNamingRule(), [owner] {
    if (owner) owner->rebuild();
  });
  sheet->openOver();
}

void MediaPanel::clearThumbnailCache() {
  const AppLocalizations& t = AppLocalizations::of(this);
  // Passes the confirmation title and text, the call that clears the thumbnails and the
  // localization getters for the success and failure messages to the page's confirmThenRun.
  page()->confirmThenRun(this, t.deleteThumbnailCacheTitle(), t.deleteThumbnailCacheConfirm(),
                         [] { return MediaStorage::clearThumbnails(PathService::basePath()); },
                         &AppLocalizations::thumbnailCacheDeleted, &AppLocalizations::failedToDeleteCache);
}
