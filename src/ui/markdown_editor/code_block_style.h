#pragma once

#include <QColor>
#include <QFont>

// How a code block looks, made anew from the theme's brightness each time one is drawn.
struct CodeBlockStyle {
  QColor backgroundColor;
  QFont font;  // "monospace", 14
  QColor textColor;
  qreal borderRadius = 8;
  int insets = 16;

  QColor labelColor;        // the language label: "monospace", 12, mid grey
  QColor placeholderColor;  // "Enter code here...": "monospace", 14, grey

  static CodeBlockStyle forTheme(bool dark) {
    CodeBlockStyle s;
    s.backgroundColor = dark ? QColor(0x2b, 0x2b, 0x2b) : QColor(0xf5, 0xf5, 0xf5);
    s.font.setFamilies({QStringLiteral("monospace"), QStringLiteral("DejaVu Sans Mono")});
    s.font.setStyleHint(QFont::Monospace);
    s.font.setPixelSize(14);
    s.textColor = dark ? QColor(0xe0, 0xe0, 0xe0) : QColor(0x21, 0x21, 0x21);
    s.labelColor = QColor(0x9e, 0x9e, 0x9e);
    s.placeholderColor = QColor(0x9e, 0x9e, 0x9e);
    return s;
  }
};
