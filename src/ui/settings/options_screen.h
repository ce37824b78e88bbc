#pragma once

#include <QFuture>
#include <QString>
#include <QWidget>
#include <array>
#include <functional>
#include <optional>

#include "ui/kit/icons/icons.h"

class AppLocalizations;
class QLabel;
class QStackedWidget;
class QToolButton;
class SettingsMenuItem;
class SettingsPanel;
class SettingsTile;
class SettingsTitleBar;

// The settings page, pushed as a full page over the main window; it takes no arguments and
// returns nothing. A title bar with the back action, a menu of five entries on the left, the
// selected entry's panel on the right and the version footer under both. It always opens on
// Account; the selection is not stored.
//
// The page keeps no data: panels read and write through the services. All five panels are built
// when the page opens and again at every rebuild (a menu tap, a language or theme change, a
// stored switch, a password set up); only the selected one is shown.
class OptionsScreen : public QWidget {
  Q_OBJECT
 public:
  enum Entry { account = 0, sync = 1, media = 2, more = 3, info = 4 };
  static constexpr int kEntryCount = 5;
  static constexpr int kMenuWidth = 100;

  explicit OptionsScreen(QWidget* parent = nullptr);

  int selectedIndex() const { return selectedIndex_; }
  void select(int index);
  SettingsPanel* panel(int index) const { return panels_.at(index); }
  SettingsMenuItem* menuItem(int index) const { return menuItems_.at(index); }
  QLabel* footer() const { return footer_; }

  // Schedules one rebuild of the page for the next turn of the event loop (several requests
  // make one); rebuildNow() does it at once.
  void rebuild();
  void rebuildNow();

  // A message bar over the page.
  void showMessage(const QString& text);

  // Asks with a confirmation dialog; on yes runs `job` and, if the page is still shown, shows the
  // text of `done` or `failed` (a failed future counts as false).
  using TextOf = QString (AppLocalizations::*)() const;
  void confirmThenRun(QWidget* anchor, const QString& title, const QString& text,
                      std::function<QFuture<bool>()> job, TextOf done, TextOf failed);

  // The title of a panel section: small bold text, slightly spaced, in the secondary colour.
  static QLabel* sectionHeader(const QString& text, QWidget* parent = nullptr);
  // A settings row (see SettingsTile); a click runs `onTap`.
  static SettingsTile* buildSettingsTile(Icons::Name icon, const QString& title,
                                         const std::optional<QString>& subtitle, std::function<void()> onTap,
                                         QWidget* parent = nullptr);

  void closeViewer();

 signals:
  // After every rebuild.
  void rebuilt();

 protected:
  void changeEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void applyTheme();
  void retranslate();

  int selectedIndex_ = 0;
  bool rebuildPending_ = false;
  SettingsTitleBar* titleBar_ = nullptr;
  QStackedWidget* stack_ = nullptr;
  QWidget* menuColumn_ = nullptr;
  QWidget* vline_ = nullptr;
  QWidget* hline_ = nullptr;
  QLabel* footer_ = nullptr;
  std::array<SettingsMenuItem*, kEntryCount> menuItems_{};
  std::array<SettingsPanel*, kEntryCount> panels_{};
};
