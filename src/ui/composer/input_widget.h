#pragma once

#include <QByteArray>
#include <QString>
#include <QVariantMap>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "core/composer/composer_attachments.h"
#include "core/composer/memo_save_controller.h"
#include "core/media/media_import_result.h"
#include "core/memos/memo.h"
#include "core/memos/quoted_memo_info.h"
#include "core/base/date_time.h"
#include "ui/kit/icons/icons.h"
#include "ui/kit/view_env.h"

class AttachmentStrip;
class ComposerTextBox;
class ComposerTextListeners;
class ElidedLabel;
class QFrame;
class QHBoxLayout;
class QLabel;
class QScrollArea;
class QToolButton;
class QVariantAnimation;
class SecureTextEditingController;
class UrlChipRow;

// The composer at the foot of the main window. The main window keeps one instance (its state
// survives rebuilds) and hands it new fields on every rebuild.
// After a save it calls onEditCancelled (an edit was saved) or onQuoteCancelled, then onMemoAdded.
//
// Enter saves: the text is trimmed, secured ranges become numbered placeholders with their
// texts encrypted (the password dialog first when no key is loaded), and an edited memo is
// replaced by a new version with the same originId. Its state: the text and secured ranges
// (`controller`), the attachments with their secured keys (`attachments`), the URL chips, link
// cards and un-secured texts (`listeners`), and the menu, focus and drag flags.
class InputWidget : public QWidget {
  Q_OBJECT
 public:
  struct Fields {
    DateTime selectedDate;                            // the day new memos go to
    std::function<void(const QString&)> onMemoAdded;  // with the stored memo's id
    std::optional<QuotedMemoInfo> quotedMemo;
    std::function<void()> onQuoteCancelled;
    bool menuAllowed = true;                          // the attach menu may open
    MemoPtr editingMemo;
    std::function<void()> onEditCancelled;
  };

  static constexpr int kMenuRowHeight = 72;
  static constexpr int kMessageMs = 2000;
  static constexpr int kSizeAnimationMs = 200;

  explicit InputWidget(QWidget* parent = nullptr, ViewEnv env = {});
  ~InputWidget() override;

  void setFields(Fields fields);
  const Fields& fields() const { return fields_; }

  // --- State ---
  SecureTextEditingController* controller() const { return controller_; }
  ComposerTextListeners* listeners() const { return listeners_; }
  const ComposerAttachments& attachments() const { return attachments_; }
  bool isMenuOpen() const { return isMenuOpen_; }
  bool hasTextFocus() const { return hasFocus_; }
  bool isDragging() const { return isDragging_; }
  bool isCollapsed() const;
  // A save is waiting for the password dialog.
  bool isSaving() const { return saving_; }
  // The draft as a save would see it.
  MemoDraft draft() const;

  // --- Parts (tests and screenshots) ---
  ComposerTextBox* textBox() const { return textBox_; }
  QWidget* menuRow() const { return menuRow_; }
  UrlChipRow* chipRow() const { return chipRow_; }
  AttachmentStrip* strip() const { return strip_; }
  QWidget* editBanner() const { return editBanner_; }
  QWidget* quoteBanner() const { return quoteBanner_; }
  ElidedLabel* quotePreview() const { return quotePreview_; }
  QToolButton* composerButton() const { return composerButton_; }
  QWidget* dropOverlay() const { return dropOverlay_; }
  // The text of the message shown now (empty when none).
  QString messageText() const;

  // While the content's height changes (lines typed, banners, the strip), the composer's height
  // follows it over kSizeAnimationMs instead of jumping.
  QSize sizeHint() const override;
  int heightForWidth(int width) const override;
  bool isResizing() const;

  // --- Actions (the keys, menus and gestures call these) ---
  void saveMemo();
  void clearInputState();
  void insertNewline();
  void handleClipboardPaste();
  void handleContentInserted(const QByteArray& bytes, const QString& mimeType);
  void handleDroppedFiles(const QStringList& paths);
  void appendImported(const MediaImportResult& imported);
  void pickAnyFiles();
  void toggleMenu();
  void openMarkdownEditor();
  void saveMarkdownMemo(const QVariantMap& document);
  void showCalendarEventDialog();
  void removeMedia(const QString& type, int index);
  void toggleMediaSecured(const QString& type, int index);
  void removeLinkCard(int index);
  void convertUrlToLinkCard(const QString& url);
  void dismissUrlChip(const QString& url);

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void followContentHeight();
  void build();
  void applyColors();
  void refreshAfterRelease();
  void finishWaitingForRelease();
  void refresh();
  void retranslate();
  void applyEditingMemo(const MemoPtr& memo);
  void abandonEditLoad();
  void finishSave();
  // Runs `then(true)` at once when nothing is secured or a key is loaded; otherwise after the
  // password dialog of the security state (`then(false)` on Cancel). Not called when the
  // composer is gone.
  void passwordGate(bool needed, std::function<void(bool)> then);
  void showMessage(const QString& text);
  void setDragging(bool dragging);
  void reportUncaught(const char* what, const std::exception& e);

  ViewEnv env_;
  Fields fields_;

  SecureTextEditingController* controller_ = nullptr;
  ComposerTextListeners* listeners_ = nullptr;
  ComposerAttachments attachments_;
  bool isMenuOpen_ = false;
  bool hasFocus_ = false;
  bool isDragging_ = false;

  bool saving_ = false;
  int editLoadGeneration_ = 0;
  bool keepDraftOnEditEnd_ = false;

  QWidget* menuRow_ = nullptr;
  UrlChipRow* chipRow_ = nullptr;
  QFrame* frame_ = nullptr;
  QWidget* editBanner_ = nullptr;
  QLabel* editLabel_ = nullptr;
  QWidget* quoteBanner_ = nullptr;
  ElidedLabel* quotePreview_ = nullptr;
  QHBoxLayout* textRow_ = nullptr;
  ComposerTextBox* textBox_ = nullptr;
  AttachmentStrip* strip_ = nullptr;
  QHBoxLayout* buttonRow_ = nullptr;
  QToolButton* composerButton_ = nullptr;
  QWidget* dropOverlay_ = nullptr;
  QLabel* dropLabel_ = nullptr;
  QList<QToolButton*> menuButtons_;
  QList<Icons::Name> menuIcons_;
  QList<QLabel*> menuLabels_;
  QLabel* editIcon_ = nullptr;
  QToolButton* editClose_ = nullptr;
  QToolButton* quoteClose_ = nullptr;
  QFrame* quoteBar_ = nullptr;
  QObject* releaseWatcher_ = nullptr;  // while a relayout waits for the mouse release
  static constexpr int kReleaseWaitMs = 3000;
  int messageGeneration_ = 0;
  QVariantAnimation* sizeAnimation_ = nullptr;
  int contentHeight_ = -1;  // the content's own height when last looked at; -1: not yet shown
};
