// test-main: widgets
#include "ui/kit/theme_fade.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QWidget>

#include "ui/kit/app_shell.h"

// A theme switch changes the colours at once and blends from the old ones over 200 ms: a capture
// of the window lies over it, lets the mouse through and is gone once the time is up.
TEST(ThemeFade, ASwitchBlendsOverTwoHundredMilliseconds) {
  AppShell::resetForTest();
  AppShell::setThemeModeWriter([](const QString&) {});
  AppShell::themeNotifier().set(ThemeMode::light);
  QWidget window;
  window.resize(300, 200);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

  QElapsedTimer clock;
  clock.start();
  AppShell::toggleTheme();
  QWidget* cover = ThemeFade::coverOf(&window);
  ASSERT_NE(cover, nullptr);
  EXPECT_TRUE(cover->testAttribute(Qt::WA_TransparentForMouseEvents));
  EXPECT_EQ(cover->geometry(), window.rect());
  ASSERT_TRUE(QTest::qWaitFor([&] { return ThemeFade::coverOf(&window) == nullptr; }, 2000));
  EXPECT_GE(clock.elapsed(), ThemeFade::kDurationMs - 20);
  AppShell::resetForTest();
}
