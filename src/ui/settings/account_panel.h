#pragma once

#include <QFuture>

#include "ui/settings/settings_panel.h"

class AppLocalizations;
struct CalendarSyncResult;

// The Account panel: the Google account (card), Sign in / Sign out, and "Sync Calendar", which
// pulls the calendar's events into memos. Drawn from the signed-in test each time it is built;
// it rebuilds whenever it is shown, so a sign-in made elsewhere appears.
class AccountPanel : public SettingsPanel {
  Q_OBJECT
 public:
  explicit AccountPanel(OptionsScreen* page);

  // The interactive Google sign-in, once at a time for the whole settings page: a call while one
  // runs waits for that one (a double click never opens two browser sign-ins).
  static QFuture<bool> signInOnce();

  // "Added 1, updated 2, removed 3" (numbers in decimal, no grouping).
  static QString calendarResultText(const CalendarSyncResult& result, const AppLocalizations& texts);

  void signIn();
  void signOut();
  void syncCalendar();

  bool isSigningIn() const { return signingIn_; }
  bool isSyncingCalendar() const { return syncingCalendar_; }

 protected:
  void build(QVBoxLayout* column) override;
  void showEvent(QShowEvent* event) override;

 private:
  bool signingIn_ = false;
  bool signingOut_ = false;
  bool syncingCalendar_ = false;
};
