/*
 * Builds text documents on the calling thread and returns them in a shared pointer whose deleter
 * respects the document's thread. `handOver` moves a document to the application thread and
 * deletes it directly if the last holder is on that thread; otherwise it uses `deleteLater`.
 * `loadResource` returns nothing, so no image or other resource is ever fetched.
 */
#include "ui/viewers/viewer_markdown_document.h"

#include <QCoreApplication>
#include <QThread>

std::shared_ptr<QTextDocument> ViewerMarkdownDocument::handOver(QTextDocument* doc) {
  if (QCoreApplication* app = QCoreApplication::instance()) {
    // Without an application object, the document stays on the thread that built it.
    if (doc->thread() != app->thread()) doc->moveToThread(app->thread());
  }
  return std::shared_ptr<QTextDocument>(doc, [](QTextDocument* d) {
    if (d->thread() == QThread::currentThread()) delete d;
    else d->deleteLater();
  });
}

ViewerMarkdownDocument::ViewerMarkdownDocument(QObject* parent) : QTextDocument(parent) {}

QVariant ViewerMarkdownDocument::loadResource(int, const QUrl&) { return {}; }

std::shared_ptr<QTextDocument> ViewerMarkdownDocument::build(const QString& markdown) {
  auto* doc = new ViewerMarkdownDocument();
  doc->setUndoRedoEnabled(false);
  // Parses the GitHub dialect with HTML turned off, so raw tags are not interpreted.
  doc->setMarkdown(markdown, QTextDocument::MarkdownFeatures(QTextDocument::MarkdownDialectGitHub |
                                                             QTextDocument::MarkdownNoHTML));
  return handOver(doc);
}

std::shared_ptr<QTextDocument> ViewerMarkdownDocument::buildPlain(const QString& text) {
  auto* doc = new ViewerMarkdownDocument();
  doc->setUndoRedoEnabled(false);
  doc->setPlainText(text);
  return handOver(doc);
}
