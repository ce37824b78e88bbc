#pragma once

#include <QFuture>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

#include "core/memos/memo.h"

class MemoCardState;
class QWidget;

// What a memo card does with one of its attachments: reveal a veiled one, copy an image, secure
// it or remove its security, and save a copy into Downloads. An attachment is named by its kind
// ("img", "vid", "aud", "file") and its index in that kind's list; `view` is the section that asks
// (dialogs are shown over it, and every step checks that it is still there).
// The futures finish when the action has ended (also when it stopped early).
class MediaActions {
 public:
  // The security gate and the memo store, replaceable for tests.
  struct Gate {
    std::function<QFuture<bool>(QObject* context)> authenticate;
    std::function<bool()> isUnlocked;
  };
  struct MemoStore {
    std::function<MemoPtr(const QString& id)> read;
    std::function<void(const MemoPtr&)> write;  // throws on failure
  };
  static void setGateForTest(Gate gate);
  static void setMemoStoreForTest(MemoStore store);
  static void resetForTest();

  static QString keyOf(const QString& kind, int index);
  // The stored paths of a kind; empty for an unknown kind.
  static QStringList pathsOf(const Memo& memo, const QString& kind);
  // Secured in the memo and not revealed in this card.
  static bool isVeiled(const MemoCardState& card, const QString& kind, int index);

  // A tap on a veiled attachment: authenticates (every time) and reveals it in this card.
  static QFuture<void> revealSecured(MemoCardState* card, QWidget* view, const QString& kind, int index);
  // Puts the image file's bytes on the clipboard ("Copied" for a second); a veiled image asks first.
  static QFuture<void> copyImageToClipboard(MemoCardState* card, QWidget* view, int index);
  // Secures or unsecures the attachment in the stored memo. Removing always authenticates,
  // securing only while no key is loaded. The memo is re-read from the store by id: a memo that was
  // deleted meanwhile, or whose attachment at that index changed, is not written. The card's state
  // changes only after the store write succeeded.
  static QFuture<void> toggleMediaSecurity(MemoCardState* card, QWidget* view, const QString& kind, int index);
  // Copies the attachment into Downloads under the naming rule ("Saved" / "Save failed: ...").
  static QFuture<void> saveMediaToDevice(MemoCardState* card, QWidget* view, const QString& kind, int index);
};
