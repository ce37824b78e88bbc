/*
 * Carries out a memo card's attachment actions as chains of futures. Each public action checks
 * that the card state still exists, passes through the security gate when the attachment or change
 * calls for it, and continues on the application's thread through `afterwards`. The gate and the
 * memo store are function-local statics whose empty hooks fall back to SecurityService and
 * BoxwellService, so tests swap them through the ForTest setters. Security changes go through
 * commitSecurityChange, which re-reads the memo by id and writes it before the card's own state
 * changes. The card and view are held as QPointers and checked again after the asynchronous steps.
 */
#include "ui/cards/media/media_actions.h"

#include <QCoreApplication>
#include <QDebug>
#include <QPointer>
#include <QPromise>
#include <QWidget>
#include <memory>
#include <stdexcept>

#include "ui/l10n/app_localizations.h"
#include "core/store/boxwell_service.h"
#include "core/media/card_image_loader.h"
#include "core/platform/clipboard_service.h"
#include "core/media/download_copier.h"
#include "core/store/path_service.h"
#include "core/security/security_service.h"
#include "core/sync/sync_service.h"
#include "core/base/futures.h"
#include "ui/cards/memo_card_state.h"
#include "ui/kit/message_bar.h"

namespace {

// Created on first use and shared by every action; a member left empty means the real service is
// used.
MediaActions::Gate& gate() {
  static MediaActions::Gate g;
  return g;
}

MediaActions::MemoStore& store() {
  static MediaActions::MemoStore s;
  return s;
}

// This and the three helpers below each call the test hook when one is set, else the service.
QFuture<bool> authenticate(QObject* context) {
  if (gate().authenticate) return gate().authenticate(context);
  return SecurityService::authenticate(context);
}

bool isUnlocked() { return gate().isUnlocked ? gate().isUnlocked() : SecurityService::isUnlocked(); }

MemoPtr readMemo(const QString& id) { return store().read ? store().read(id) : BoxwellService::getMemoById(id); }

void writeMemo(const MemoPtr& memo) {
  if (store().write) store().write(memo);
  else BoxwellService::updateMemo(memo);
}

// Continuations are bound to the application object rather than to a widget, so they still run
// after the asking view is gone; the QPointer checks inside them deal with that case.
QObject* uiContext() { return QCoreApplication::instance(); }

// Runs `next(answer)` on the UI thread once `future` has an answer; an error counts as false.
template <typename T, typename Fn>
QFuture<void> afterwards(QFuture<T> future, Fn next) {
  // `next` itself returns a QFuture<void>, so unwrap() flattens the nesting and the caller's
  // future finishes only when that inner chain has.
  return future.then(uiContext(), [next = std::move(next)](QFuture<T> f) mutable {
    return next(Futures::resultOr(f, T{}));
  }).unwrap();
}

// Authenticates when `needed`, then continues with the answer (true when not needed).
template <typename Fn>
QFuture<void> gated(bool needed, QWidget* view, Fn next) {
  // Not needed: `next(true)` runs straight away on the calling thread, with no gate call.
  if (!needed) return next(true);
  return afterwards(authenticate(view), std::move(next));
}

// The card's kind names ("img", "vid", "aud", "file") as the folder kinds of stored paths.
MediaKind mediaKindOf(const QString& kind) {
  if (kind == QLatin1String("img")) return MediaKind::image;
  if (kind == QLatin1String("vid")) return MediaKind::video;
  if (kind == QLatin1String("aud")) return MediaKind::audio;
  // Any other string, unknown kinds included, falls back to the file folder.
  return MediaKind::file;
}

// Any std::exception from PathService becomes nullopt, with its message passed out through `error`
// when one is given.
std::optional<QString> resolve(const QString& kind, const QString& stored, QString* error = nullptr) {
  try {
    return PathService::resolveMedia(mediaKindOf(kind), stored);
  } catch (const std::exception& e) {
    if (error) *error = QString::fromUtf8(e.what());
    return std::nullopt;
  }
}

// Applies the change to the memo as stored now; true when the store took it.
bool commitSecurityChange(MemoCardState* card, const QString& kind, int index, bool adding) {
  // `shown` is the card's in-memory memo; the store's copy may be another object and may hold
  // newer contents.
  const MemoPtr shown = card->memo();
  const QString key = MediaActions::keyOf(kind, index);
  MemoPtr stored;
  try {
    stored = readMemo(shown->id);
  } catch (const std::exception& e) {
    qWarning().noquote() << "[MediaActions] toggleMediaSecurity error:" << e.what();
    return false;
  }
  if (!stored) return false;  // deleted meanwhile: nothing may bring it back
  const QStringList shownPaths = MediaActions::pathsOf(*shown, kind);
  const QStringList storedPaths = MediaActions::pathsOf(*stored, kind);
  // Example: the card showed videos [a, b] and index 1 was tapped; if the stored memo now holds
  // [a] or [a, c], nothing is written.
  if (index >= shownPaths.size() || index >= storedPaths.size() || shownPaths[index] != storedPaths[index])
    return false;  // edited meanwhile: the index no longer names this attachment

  // Kept so a failed write leaves the stored object as it was; updatedAt is restored along with
  // the indices in case the write touched it.
  const QStringList before = stored->securedMediaIndices;
  const std::optional<DateTime> beforeUpdated = stored->updatedAt;
  if (adding) {
    // Adding never duplicates a key; removing drops every copy of it.
    if (!stored->securedMediaIndices.contains(key)) stored->securedMediaIndices.append(key);
  } else {
    stored->securedMediaIndices.removeAll(key);
  }
  try {
    writeMemo(stored);
  } catch (const std::exception& e) {
    stored->securedMediaIndices = before;
    stored->updatedAt = beforeUpdated;
    qWarning().noquote() << "[MediaActions] toggleMediaSecurity error:" << e.what();
    return false;
  }
  // When the store returned a different object, the card's copy takes the new indices and
  // timestamp so isVeiled and isMediaSecured see the change.
  if (shown != stored) {
    shown->securedMediaIndices = stored->securedMediaIndices;
    shown->updatedAt = stored->updatedAt;
  }
  return true;
}

}  // namespace

// Each setter replaces the whole struct; resetForTest empties both so the real services are used
// again.
void MediaActions::setGateForTest(Gate g) { gate() = std::move(g); }
void MediaActions::setMemoStoreForTest(MemoStore s) { store() = std::move(s); }
void MediaActions::resetForTest() {
  gate() = {};
  store() = {};
}

// Example: keyOf("vid", 2) gives "vid:2", the form used both in securedMediaIndices and in the
// card's revealed set.
QString MediaActions::keyOf(const QString& kind, int index) { return kind + QLatin1Char(':') + QString::number(index); }

QStringList MediaActions::pathsOf(const Memo& memo, const QString& kind) {
  if (kind == QLatin1String("img")) return memo.imagePaths;
  if (kind == QLatin1String("vid")) return memo.videoPaths;
  if (kind == QLatin1String("aud")) return memo.audioPaths;
  if (kind == QLatin1String("file")) return memo.filePaths;
  // An unknown kind yields an empty list, so every index check against it fails and the action
  // stops.
  return {};
}

bool MediaActions::isVeiled(const MemoCardState& card, const QString& kind, int index) {
  return card.memo()->isMediaSecured(kind, index) && !card.revealedMedia().contains(keyOf(kind, index));
}

QFuture<void> MediaActions::revealSecured(MemoCardState* card, QWidget* view, const QString& kind, int index) {
  QPointer<QWidget> shown(view);
  QPointer<MemoCardState> state(card);
  // A dead view or card returns an already finished future, so callers can always wait on the
  // result.
  if (!shown || !state) return Futures::ready();
  // Asked on every reveal, also while the key is loaded.
  return afterwards(authenticate(view), [shown, state, key = keyOf(kind, index)](bool ok) {
    // A failed or refused authentication leaves the attachment veiled; the key was built before
    // the wait and is captured by value.
    if (ok && shown && state) state->revealMedia(key);
    return Futures::ready();
  });
}

QFuture<void> MediaActions::copyImageToClipboard(MemoCardState* card, QWidget* view, int index) {
  QPointer<QWidget> shown(view);
  QPointer<MemoCardState> state(card);
  // The veil is judged only after the bytes arrive, so it reflects the card as it is when the read
  // finishes.
  if (!state || index < 0 || index >= state->memo()->imagePaths.size()) return Futures::ready();
  const auto path = resolve(QStringLiteral("img"), state->memo()->imagePaths[index]);
  if (!path) return Futures::ready();
  return afterwards(CardImageLoader::readBytes(*path), [shown, state, index](std::optional<QByteArray> bytes) {
    if (!bytes || !state) return Futures::ready();
    const bool veiled = isVeiled(*state, QStringLiteral("img"), index);
    return gated(veiled, shown, [shown, bytes = *bytes](bool ok) {
      if (!ok) return Futures::ready();
      if (ClipboardService::setImageBytes(bytes) && shown)
        MessageBar::show(shown, AppLocalizations::of(shown).copied(), 1000);
      return Futures::ready();
    });
  });
}

QFuture<void> MediaActions::toggleMediaSecurity(MemoCardState* card, QWidget* view, const QString& kind, int index) {
  QPointer<QWidget> shown(view);
  QPointer<MemoCardState> state(card);
  if (!state) return Futures::ready();
  // The direction is fixed now from the card's memo; commitSecurityChange later applies it to the
  // stored copy.
  const bool removing = state->memo()->isMediaSecured(kind, index);
  // Removing asks every time; securing only while no key is loaded (the gate then leads a user
  // without a password through setting one up).
  const bool ask = removing || !isUnlocked();
  // Asking needs a view to show the dialog over; without one the action ends with no change.
  if (ask && !shown) return Futures::ready();
  return gated(ask, view, [shown, state, kind, index, removing](bool ok) {
    if (!ok || !state) return Futures::ready();
    // (Haptic feedback: the desktop has none.)
    if (!commitSecurityChange(state, kind, index, !removing)) return Futures::ready();
    if (removing) state->concealMedia(keyOf(kind, index));
    // Sync is asked for only after a successful store write.
    SyncService::triggerIfConnected();
    if (shown) state->redraw();
    return Futures::ready();
  });
}

QFuture<void> MediaActions::saveMediaToDevice(MemoCardState* card, QWidget* view, const QString& kind, int index) {
  QPointer<QWidget> shown(view);
  QPointer<MemoCardState> state(card);
  if (!state) return Futures::ready();
  const QStringList paths = pathsOf(*state->memo(), kind);
  if (index < 0 || index >= paths.size()) return Futures::ready();
  const bool veiled = isVeiled(*state, kind, index);
  // Only the stored path string is captured, not the card, so the copy goes ahead even if the card
  // is gone by then.
  return gated(veiled, view, [shown, kind, stored = paths[index]](bool ok) {
    if (!ok) return Futures::ready();
    // Every outcome goes through `report`, which stays silent once the view is gone.
    auto report = [shown](const DownloadCopier::Result& r) {
      if (!shown) return;
      const AppLocalizations& t = AppLocalizations::of(shown);
      MessageBar::show(shown, r.ok ? t.saved() : t.saveFailed(r.error));
    };
    QString error;
    const auto source = resolve(kind, stored, &error);
    if (!source) {
      // A path PathService rejects is reported as a failed save carrying its message.
      report({false, {}, error});
      return Futures::ready();
    }
    return afterwards(DownloadCopier::saveAttachment(kind, *source), [report](DownloadCopier::Result r) {
      report(r);
      return Futures::ready();
    });
  });
}
