// test-main: widgets
#include "ui/dialogs/password_change_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPromise>
#include <QPushButton>
#include <QTest>

#include "support/fresh_state.h"
#include "ui/l10n/app_localizations.h"

namespace {

// Stands in for the security service: records every call and answers as the test says.
struct FakeChange {
  // Each call to the change function is logged as "current->next", exactly as passed.
  QStringList calls;
  // Holds the unfinished promise from the never answer, so a test can finish it after the dialog
  // is gone.
  std::shared_ptr<QPromise<bool>> pending;
  // yes and no give ready futures; fails gives a future that finishes with an exception;
  // throwsAtOnce throws from the call itself; never gives a future that stays open.
  enum class Answer { yes, no, fails, throwsAtOnce, never } answer = Answer::yes;

  PasswordChangeDialog::Change fn() {
    return [this](const QString& current, const QString& next) {
      calls << current + "->" + next;
      switch (answer) {
        case Answer::yes:
          return QtFuture::makeReadyFuture(true);
        case Answer::no:
          return QtFuture::makeReadyFuture(false);
        case Answer::fails: {
          QPromise<bool> p;
          p.start();
          p.setException(std::make_exception_ptr(std::runtime_error("store full")));
          p.finish();
          return p.future();
        }
        case Answer::throwsAtOnce:
          throw std::runtime_error("no storage");
        case Answer::never:
          pending = std::make_shared<QPromise<bool>>();
          pending->start();
          return pending->future();
      }
      // Not reached for the listed answers; it gives the lambda a return on every path.
      return QtFuture::makeReadyFuture(false);
    };
  }
};

// The window is shown and exposed, so a press on it lands outside the dialog; the dialog is kept
// in a QPointer, which turns null once the dialog deletes itself.
class PasswordChangeDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FreshState::englishShell(true);
    window.resize(600, 500);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  }
  void TearDown() override { FreshState::close(); }

  PasswordChangeDialog* open(std::function<void()> changed = {}) {
    // The fake's function is injected as the change to run, so no real password store is touched.
    PasswordChangeDialog* d = PasswordChangeDialog::ask(&window, std::move(changed), fake.fn());
    dialog = d;
    return d;
  }
  void type(const QString& current, const QString& next, const QString& confirm) {
    dialog->currentField()->setText(current);
    dialog->newField()->setText(next);
    dialog->confirmField()->setText(confirm);
  }
  void save() { QTest::mouseClick(dialog->submitButton(), Qt::LeftButton); }

  QWidget window;
  FakeChange fake;
  QPointer<PasswordChangeDialog> dialog;
  const AppLocalizations& t = AppLocalizations::forLanguage(AppLanguage::en);
};

TEST_F(PasswordChangeDialogTest, EnterInAnyFieldSubmitsNothing) {
  open();
  type("old1", "new1", "new1");
  // Return and Enter are both tried in each of the three fields; processEvents below flushes
  // anything they queued.
  for (QLineEdit* field : {dialog->currentField(), dialog->newField(), dialog->confirmField()}) {
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Return);
    QTest::keyClick(field, Qt::Key_Enter);
  }
  QCoreApplication::processEvents();
  EXPECT_TRUE(fake.calls.isEmpty());
  ASSERT_TRUE(dialog);
  EXPECT_TRUE(dialog->isVisible());
}

// Each error comes in turn from empty current, too-short new and mismatched confirmation, and the
// change is never called.
TEST_F(PasswordChangeDialogTest, InputErrorsComeBeforeAnyCall) {
  open();
  type("", "abcd", "abcd");
  save();
  EXPECT_EQ(dialog->errorText(), t.pleaseEnterAPassword());
  type("x", "abc", "abc");
  save();
  EXPECT_EQ(dialog->errorText(), t.passwordTooShort());
  type("x", "abcd", "abce");
  save();
  EXPECT_EQ(dialog->errorText(), t.passwordsDoNotMatch());
  EXPECT_TRUE(fake.calls.isEmpty());
}

TEST_F(PasswordChangeDialogTest, AWrongCurrentPasswordKeepsWhatWasTyped) {
  fake.answer = FakeChange::Answer::no;
  open();
  // The blanks around the current password and the two-emoji new password both pass through
  // untouched.
  type(" old ", QString::fromUtf8("😀😀"), QString::fromUtf8("😀😀"));
  save();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->isLoading(); }, 2000));
  EXPECT_EQ(fake.calls, QStringList{QString::fromUtf8(" old ->😀😀")});  // as typed, untrimmed
  EXPECT_EQ(dialog->errorText(), t.currentPasswordIsIncorrect());
  EXPECT_EQ(dialog->currentField()->text(), " old ");
  EXPECT_EQ(dialog->newField()->text(), QString::fromUtf8("😀😀"));
  // After a wrong current password, both buttons work again so the user can correct and retry.
  EXPECT_TRUE(dialog->submitButton()->isEnabled());
  EXPECT_TRUE(dialog->cancelButton()->isEnabled());
  EXPECT_TRUE(dialog->isVisible());
}

TEST_F(PasswordChangeDialogTest, AFailingChangeGivesTheButtonsBack) {
  // An exception inside the future and one thrown by the call itself must both end in the same
  // failure text with the buttons back.
  for (FakeChange::Answer a : {FakeChange::Answer::fails, FakeChange::Answer::throwsAtOnce}) {
    fake.answer = a;
    open();
    type("old1", "new1", "new1");
    save();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->isLoading(); }, 2000));
    EXPECT_EQ(dialog->errorText(), t.passwordOperationFailed());
    EXPECT_TRUE(dialog->submitButton()->isEnabled());
    EXPECT_TRUE(dialog->cancelButton()->isEnabled());
    EXPECT_EQ(dialog->submitButton()->text(), t.save());
    dialog->reject();
    // Rejecting deletes the dialog, so the next iteration opens a new one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.isNull(); }, 2000));
  }
}

TEST_F(PasswordChangeDialogTest, SuccessClosesClearsTheFieldsAndReports) {
  int changed = 0;
  open([&] { ++changed; });
  QPointer<QLineEdit> current = dialog->currentField();
  type("old1", "new1", "new1");
  bool clearedOnClose = false;
  // The field is checked at finished, because right after it the dialog and its fields are gone.
  QObject::connect(dialog, &QDialog::finished, [&] { clearedOnClose = current && current->text().isEmpty(); });
  save();
  ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.isNull(); }, 2000));
  EXPECT_EQ(changed, 1);
  EXPECT_TRUE(clearedOnClose);
}

// A press outside and Escape close the dialog like Cancel, also while the change runs; the
// change's late answer then reports nothing.
TEST_F(PasswordChangeDialogTest, APressOutsideOrEscapeClosesItEvenWhileRunning) {
  // With a change that never answers, the dialog is still loading when it is closed.
  fake.answer = FakeChange::Answer::never;
  int changed = 0;
  for (bool outside : {true, false}) {
    open([&] { ++changed; });
    type("old1", "new1", "new1");
    save();
    ASSERT_TRUE(dialog->isLoading());
    EXPECT_FALSE(dialog->submitButton()->isEnabled());
    EXPECT_FALSE(dialog->cancelButton()->isEnabled());
    if (outside) {
      // The point (5, 5) of the window is taken to be outside the dialog.
      QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(5, 5));
    } else {
      QTest::keyClick(dialog->currentField(), Qt::Key_Escape);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.isNull(); }, 2000)) << outside;
    // Completing the orphaned change after the dialog is deleted must not call the changed
    // callback; changed stays 0.
    fake.pending->addResult(true);
    fake.pending->finish();
    QCoreApplication::processEvents();
  }
  EXPECT_EQ(changed, 0);
}

}  // namespace
