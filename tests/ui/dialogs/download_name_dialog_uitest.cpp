// test-main: widgets
#include "ui/dialogs/download_name_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "support/future_wait.h"
#include "ui/kit/app_shell.h"

namespace {

// Each test shows an English host window; open() starts the dialog through showDownloadNameDialog,
// keeps its future, and finds the dialog among the host's children.
class DownloadNameDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AppShell::localeNotifier().set(QStringLiteral("en"));
    host.resize(400, 300);
    host.show();
  }
  DownloadNameDialog* open(const QString& name, const QString& ext) {
    future = showDownloadNameDialog(&host, name, ext);
    auto dialogs = host.findChildren<DownloadNameDialog*>();
    // The last match is taken, so a loop that opens several dialogs on the same host works on the
    // newest.
    return dialogs.isEmpty() ? nullptr : dialogs.last();
  }
  QWidget host;
  QFuture<std::optional<QString>> future;
};

TEST_F(DownloadNameDialogTest, StartsWithTheSuggestionSelected) {
  DownloadNameDialog* d = open("IMG_20250305_140709", ".jpg");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->windowTitle(), "File name");
  EXPECT_EQ(d->nameField()->text(), "IMG_20250305_140709");
  // The whole suggestion starts selected, which is why typing "trip" below replaces it instead of
  // adding to it.
  EXPECT_EQ(d->nameField()->selectedText(), "IMG_20250305_140709");
  EXPECT_EQ(d->extensionLabel()->text(), ".jpg");
  EXPECT_EQ(d->cancelButton()->text(), "Cancel");
  EXPECT_EQ(d->saveButton()->text(), "Save");
  // Focus arrives only after the window is shown, so the test waits for it before typing.
  ASSERT_TRUE(QTest::qWaitFor([&] { return d->nameField()->hasFocus(); }, 2000));
  // Typing replaces the whole suggestion.
  QTest::keyClicks(d->nameField(), "trip");
  EXPECT_EQ(d->nameField()->text(), "trip");
  QTest::keyClick(d->nameField(), Qt::Key_Return);
  ASSERT_TRUE(waitForFuture(future));
  EXPECT_EQ(future.result(), std::optional<QString>("trip"));
}

// The field shows a generated name whole, not its first characters with the rest scrolled away.
TEST_F(DownloadNameDialogTest, TheFieldShowsAGeneratedNameWhole) {
  // A short and a longer generated name; both must fit without scrolling.
  for (const QString name : {QStringLiteral("IMG_20250305_140709"), QStringLiteral("Holiday_trip_IMG_20250305_140709")}) {
    DownloadNameDialog* d = open(name, ".jpg");
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(d));
    QLineEdit* field = d->nameField();
    // Deselecting lets home() and end() move the cursor without keeping a selection.
    field->deselect();
    // The field scrolls while it paints.
    field->home(false);
    field->repaint();
    // The cursor's x at the first and at the last character: if their distance is at least the
    // text's width, with 2 pixels of tolerance, and the end stays inside the contents rectangle,
    // nothing was scrolled away.
    const int start = field->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x();
    field->end(false);
    field->repaint();
    const int end = field->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x();
    // The text runs from its first to its last character inside the field without scrolling.
    EXPECT_GE(end - start, field->fontMetrics().horizontalAdvance(name) - 2) << name.toStdString();
    EXPECT_LE(end, field->contentsRect().right()) << name.toStdString();
    // Rejecting resolves the future, so the next name starts with a finished one.
    d->reject();
    ASSERT_TRUE(waitForFuture(future));
  }
}

TEST_F(DownloadNameDialogTest, ConfirmTable) {
  struct Case {
    QString typed;
    bool viaEnter;
    std::optional<QString> result;  // none: still open after confirm
  };
  // Outer blanks are trimmed and inner ones kept, whether the user presses Save or Enter; a name
  // that is blank or empty leaves the dialog open.
  const Case cases[] = {
      {"  my name  ", false, "my name"},
      {"  inner  blanks ", true, "inner  blanks"},
      {"   ", true, std::nullopt},
      {"", false, std::nullopt},
  };
  for (const Case& c : cases) {
    DownloadNameDialog* d = open("x", "");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->extensionLabel()->text(), "");
    d->nameField()->setText(c.typed);
    if (c.viaEnter) QTest::keyClick(d->nameField(), Qt::Key_Return);
    else QTest::mouseClick(d->saveButton(), Qt::LeftButton);
    if (c.result) {
      ASSERT_TRUE(waitForFuture(future)) << c.typed.toStdString();
      EXPECT_EQ(future.result(), c.result);
    } else {
      // A short spin gives a wrong close the chance to happen before the check.
      spinEventLoop(20);
      EXPECT_FALSE(future.isFinished()) << "blank name closed the dialog";
      EXPECT_TRUE(d->isVisible());
      // Cancel is the only way out of a blank name, and it yields no name.
      QTest::mouseClick(d->cancelButton(), Qt::LeftButton);
      ASSERT_TRUE(waitForFuture(future));
      EXPECT_EQ(future.result(), std::nullopt);
    }
  }
}

TEST_F(DownloadNameDialogTest, EscapeAndEmptySuggestion) {
  DownloadNameDialog* d = open("", ".pdf");
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(d->nameField()->text().isEmpty());
  // An empty suggestion still opens the dialog; Escape rejects it and gives no name.
  QTest::keyClick(d, Qt::Key_Escape);
  ASSERT_TRUE(waitForFuture(future));
  EXPECT_EQ(future.result(), std::nullopt);
}

}  // namespace
