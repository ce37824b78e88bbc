#pragma once

// What the settings page tests share: the page shown as the app shows it, and the dialogs it opens.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QTest>

#include "ui/kit/navigator.h"
#include "ui/settings/options_screen.h"

// The visible top-level window of type D, or null.
template <typename D>
D* visibleDialog() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (auto* d = qobject_cast<D*>(w); d && d->isVisible()) return d;
  }
  return nullptr;
}

// Deletes every dialog still open (a dialog may outlive the page that opened it).
inline void deleteOpenDialogs() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (qobject_cast<QDialog*>(w)) delete w;
  }
}

// A new window with the settings page pushed over an empty root, on `entry`, shown and exposed.
// The caller owns `nav`; null when the window never showed.
inline OptionsScreen* pushSettingsPage(Navigator*& nav, int entry, QSize size = QSize(900, 700)) {
  nav = new Navigator();
  nav->resize(size);
  nav->setRoot(new QWidget());
  auto* page = new OptionsScreen();
  nav->push(page);
  if (entry != OptionsScreen::account) page->select(entry);
  nav->show();
  if (!QTest::qWaitForWindowExposed(nav)) {
    ADD_FAILURE() << "the settings window was not shown";
    return nullptr;
  }
  return page;
}
