// test-main: widgets
#include <gtest/gtest.h>

#include <QFontMetrics>

#include "ui/kit/elided_label.h"

// The text's own line breaks start new lines, up to the line limit.
TEST(ElidedLabel, LineBreaksInTheTextStartNewLines) {
  ElidedLabel label;
  label.setMaxLines(3);
  const int line = QFontMetrics(label.font()).lineSpacing();
  struct Case {
    const char* text;
    int lines;
  } cases[] = {{"one", 1}, {"one\ntwo", 2}, {"one\ntwo\nthree", 3}, {"one\ntwo\nthree\nfour\nfive", 3}};
  for (const Case& c : cases) {
    label.setText(QString::fromUtf8(c.text));
    const int h = label.heightForWidth(400);
    EXPECT_GE(h, c.lines * line - 1) << c.text;
    EXPECT_LT(h, (c.lines + 1) * line - 1) << c.text;
  }
}
