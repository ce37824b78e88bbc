/*
 * Reports store damage found at open as one long message bar: the recorded damage is taken, each
 * record's kept entries are summed and its side-file paths are joined with commas into the
 * localized text.
 */
#include "ui/app/store_damage_notice.h"

#include <QStringList>
#include <QWidget>

#include "core/store/boxwell_service.h"
#include "ui/kit/message_bar.h"
#include "ui/l10n/app_localizations.h"

namespace {
constexpr int kNoticeMs = 15000;  // long enough to read a path
}  // namespace

void showStoreDamageNotice(QWidget* window) {
  if (window == nullptr) return;
  const QList<BoxwellService::StoreDamage> damage = BoxwellService::takeStoreDamage();
  if (damage.isEmpty()) return;
  qsizetype kept = 0;
  QStringList files;
  for (const BoxwellService::StoreDamage& d : damage) {
    kept += d.entriesKept;
    files << d.sideFile;
  }
  MessageBar::show(window, AppLocalizations::of(window).storeDamageFound(QString::number(kept), files.join(QStringLiteral(", "))),
                   kNoticeMs);
}
