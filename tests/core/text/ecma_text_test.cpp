/*
 * Checks that EcmaText follows ECMAScript rather than Unicode or Qt defaults. Trim and the space
 * class accept the byte order mark, ideographic space, no-break space, tab and newline, but not
 * NEL or zero-width space. The digit class matches ASCII digits only. nonSpace is the complement
 * of the space class, so "a", NBSP, "b" matches only "a".
 */
#include "core/text/ecma_text.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

TEST(EcmaText, TrimRemovesEcmaSpaceOnly) {
  struct Case { QString in; QString out; };
  const Case cases[] = {
      {QStringLiteral("  a b  "), QStringLiteral("a b")},
      {QString(QChar(0xFEFF)) + "x" + QChar(0x3000), QStringLiteral("x")},
      {QString(QChar(0xA0)) + "x\n\t", QStringLiteral("x")},
      // U+0085 (NEL) and U+200B are not ECMAScript white space.
      {QString(QChar(0x85)) + "x", QString(QChar(0x85)) + "x"},
      {QString(QChar(0x200B)) + "x", QString(QChar(0x200B)) + "x"},
      {QStringLiteral(""), QStringLiteral("")},
  };
  // The input is streamed so a failing case names itself.
  for (const auto& c : cases) EXPECT_EQ(EcmaText::trim(c.in), c.out) << c.in.toStdString();
}

TEST(EcmaText, ClassesKeepEcmaMeanings) {
  const QRegularExpression ws(EcmaText::space());
  const QRegularExpression d(EcmaText::digit());
  ASSERT_TRUE(ws.isValid());
  EXPECT_TRUE(ws.match(QString(QChar(0xFEFF))).hasMatch());
  EXPECT_TRUE(ws.match(QString(QChar(0x3000))).hasMatch());
  EXPECT_FALSE(ws.match(QString(QChar(0x85))).hasMatch());
  EXPECT_TRUE(d.match(QStringLiteral("7")).hasMatch());
  EXPECT_FALSE(d.match(QString(QChar(0xFF17))).hasMatch());  // full-width 7
  EXPECT_FALSE(d.match(QString(QChar(0x0667))).hasMatch());  // Arabic-Indic 7
  const QRegularExpression nws(EcmaText::nonSpace() + "+");
  EXPECT_EQ(nws.match(QString("a") + QChar(0xA0) + "b").captured(0), QStringLiteral("a"));
}
