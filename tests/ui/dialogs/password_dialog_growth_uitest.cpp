// test-main: widgets
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <memory>

#include "ui/dialogs/composer_password_dialog.h"
#include "ui/dialogs/password_setup_dialog.h"

namespace {

// The wrapped texts that show fewer lines than they need at their width.
QStringList clipped(QWidget* dialog) {
  QStringList out;
  for (QLabel* l : dialog->findChildren<QLabel*>()) {
    if (l->isVisible() && l->wordWrap() && l->height() < l->heightForWidth(l->width())) out << l->text();
  }
  return out;
}

// A mismatch adds an error line under the wrapped warning: the dialog grows instead of cutting the
// warning's last line ("Settings > FAQ" read "FAO").
TEST(PasswordDialogGrowth, TheErrorLineDoesNotClipTheWarning) {
  struct Case {
    const char* name;
    std::function<std::unique_ptr<QDialog>()> make;
  };
  const Case cases[] = {
      {"set-up", [] { return std::unique_ptr<QDialog>(new PasswordSetupDialog()); }},
      {"composer", [] { return std::unique_ptr<QDialog>(new ComposerPasswordDialog(false)); }},
  };
  for (const Case& c : cases) {
    std::unique_ptr<QDialog> dialog = c.make();
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    ASSERT_EQ(clipped(dialog.get()).join(QLatin1Char('|')).toStdString(), "") << c.name;
    const QList<QLineEdit*> fields = dialog->findChildren<QLineEdit*>();
    ASSERT_EQ(fields.size(), 2) << c.name;
    fields[0]->setText(QStringLiteral("abcd"));
    fields[1]->setText(QStringLiteral("abce"));
    QPushButton* submit = nullptr;
    for (QPushButton* b : dialog->findChildren<QPushButton*>()) {
      if (b->objectName().startsWith(QStringLiteral("submit"))) submit = b;
    }
    ASSERT_NE(submit, nullptr) << c.name;
    submit->click();
    QTest::qWait(0);
    QApplication::processEvents();
    EXPECT_EQ(clipped(dialog.get()).join(QLatin1Char('|')).toStdString(), "") << c.name;
  }
}

}  // namespace
