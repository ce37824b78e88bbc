#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "core/composer/text_editing_value.h"
#include "core/security/sensitive/sensitive_category.h"
#include "core/text/text_range.h"

class QRegularExpression;
class SecureTextEditingController;

// The composer's three text listeners and the text-side state they share. It holds no widgets:
// it listens to the composer's SecureTextEditingController and, on every change notification
// (text, selection or secured ranges), runs in this order
//   1. URL chips: the URLs of the text that are neither link cards yet nor inside secured text;
//   2. automatic securing: sensitive data of the enabled categories is marked secured (one
//      `markSecuredAll`), except texts the user un-secured;
//   3. arrows: "->", "=>", "<-" right before the caret become "→", "⇒", "←" (not inside a URL).
// Changes the listeners make to the controller run the listeners again, until nothing changes.
//
// The state here (`urlChips`, `linkCardUrls`, `unsecuredTexts`) is the composer's; the composer
// reads it, redraws on the signals and empties it with `clearState` after a save or a clear.
class ComposerTextListeners : public QObject {
  Q_OBJECT

 public:
  // The categories to detect; by default read from the settings ("sensitive_<name>").
  using CategoriesProvider = std::function<SensitiveCategorySet()>;
  // Started, without waiting, for a URL that became a link card (by default
  // LinkPreviewService::fetchPreview, which fills the cache that memo cards read).
  using PreviewStarter = std::function<void(const QString& url)>;

  // Listens to `controller` from now on; the controller must outlive this object (make it the
  // parent, or destroy both together).
  explicit ComposerTextListeners(SecureTextEditingController* controller, QObject* parent = nullptr);

  SecureTextEditingController* controller() const { return controller_; }

  // URLs offered as chips, in text order, each once.
  const QStringList& urlChips() const { return urlChips_; }
  // URLs turned into link cards, in the order they were converted.
  const QStringList& linkCardUrls() const { return linkCardUrls_; }
  // Texts the user un-secured; automatic securing leaves every match with such a text alone.
  const QSet<QString>& unsecuredTexts() const { return unsecuredTexts_; }

  // Replaces the link cards (loading a memo for editing); the chips follow at once.
  void setLinkCardUrls(const QStringList& urls);
  // Empties the chips, the link cards and the un-secured texts. The controller is not touched.
  void clearState();

  // --- User actions ---
  // Hides the chip until the next change notification.
  void dismissUrlChip(const QString& url);
  // A tap on a chip: the URL becomes a link card and leaves the text (its first occurrence
  // outside secured text), runs of line breaks collapse, the text is trimmed; every secured
  // range is mapped through these edits. The caret goes to the end and the preview fetch starts.
  // A URL that is not offered as a chip is ignored (false).
  bool convertUrlToLinkCard(const QString& url);
  // Removes entry `index` of the link cards; the text is not changed back. False when out of range.
  bool removeLinkCard(qsizetype index);
  // The context menu's "Secure" on a selection (merged with touching or overlapping ranges).
  void secureSelection(TextRange selection);
  // A single tap that left the caret at `caret`: un-secures the range with start <= caret < end,
  // remembering its text in `unsecuredTexts`. False when the caret is in no secured range.
  bool unsecureAt(qsizetype caret);

  // Runs the three listeners once now, as a change notification would.
  void runListeners();

  void setEnabledCategoriesProvider(CategoriesProvider provider);
  void setPreviewStarter(PreviewStarter starter);
  // Every category whose settings switch is on (BoxwellService::getSensitiveDetection).
  static SensitiveCategorySet enabledCategoriesFromSettings();

  // --- The rules one by one, without state ---
  // http or https (any case), "://", then one or more characters other than white space and
  // < > [ ] { } | \ ^ ` ".
  static const QRegularExpression& urlPattern();
  // The URLs of `text` in text order, each once at its first place, leaving out link cards and
  // every match that overlaps a secured range (such text must never be shown or fetched).
  static QStringList findUrlChips(const QString& text, const QList<TextRange>& secured,
                                  const QStringList& linkCardUrls);
  // The ranges that automatic securing marks: the detector's matches of the enabled categories
  // outside `secured` whose text is not in `unsecured`. Nothing for a blank text.
  static QList<TextRange> rangesToSecure(const QString& text, const SensitiveCategorySet& enabled,
                                         const QList<TextRange>& secured, const QSet<QString>& unsecured);
  // The value after the arrow rule, or none when it does not apply.
  static std::optional<TextEditingValue> replaceArrow(const TextEditingValue& value);

  // The text and secured ranges after a URL left the text for a link card.
  struct LinkCardEdit {
    QString text;
    QList<TextRange> securedRanges;
    friend bool operator==(const LinkCardEdit&, const LinkCardEdit&) = default;
  };
  // None when `url` occurs nowhere outside secured text.
  static std::optional<LinkCardEdit> removeUrlForLinkCard(const QString& text, const QList<TextRange>& secured,
                                                          const QString& url);

 signals:
  void urlChipsChanged();
  void linkCardUrlsChanged();
  void unsecuredTextsChanged();

 private:
  // What the last automatic securing scan saw.
  struct SecureKey {
    QString text;
    QList<TextRange> ranges;
    SensitiveCategorySet enabled;
    QSet<QString> unsecured;
    bool operator==(const SecureKey&) const = default;
  };

  // What the last URL scan saw, and what it found.
  struct UrlKey {
    QString text;
    QList<TextRange> ranges;
    QStringList linkCards;
    bool operator==(const UrlKey&) const = default;
  };

  void onControllerChanged();
  void detectUrls();
  void detectSensitiveInfo();
  void autoReplaceArrows();

  QPointer<SecureTextEditingController> controller_;
  CategoriesProvider categories_;
  PreviewStarter previewStarter_;

  QStringList urlChips_;
  QStringList linkCardUrls_;
  QSet<QString> unsecuredTexts_;

  std::optional<SecureKey> lastSecureKey_;
  std::optional<UrlKey> lastUrlKey_;
  QStringList lastUrls_;

  bool running_ = false;
  bool again_ = false;
  bool paused_ = false;
};
