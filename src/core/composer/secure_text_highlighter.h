#pragma once

#include <QList>
#include <QPointer>
#include <QSyntaxHighlighter>

#include "core/composer/secure_text_editing_controller.h"
#include "core/composer/styled_text_span.h"

class QTextDocument;

// Draws a controller's secured ranges (grey background) and hashtags (blue) on a plain-text
// document, such as the one of the composer's text field. The document's text is expected to
// follow the controller's (the field pushes every edit into the controller); formats are laid
// over the document's own character formats, so everything else comes from the field's style.
class SecureTextHighlighter : public QSyntaxHighlighter {
  Q_OBJECT

 public:
  SecureTextHighlighter(SecureTextEditingController* controller, QTextDocument* document);

  const QList<StyledTextSpan>& spans() const { return spans_; }

 protected:
  void highlightBlock(const QString& text) override;

 private:
  void refresh();

  QPointer<SecureTextEditingController> controller_;
  QList<StyledTextSpan> spans_;
  QTextCharFormat securedFormat_;
  QTextCharFormat hashtagFormat_;
};
