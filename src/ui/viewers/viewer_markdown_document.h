#pragma once

#include <QString>
#include <QTextDocument>
#include <memory>

// A markdown file turned into a read-only text document for the text viewer. The files come from
// peers too, so nothing in them reaches out: raw HTML is not interpreted, and images and other
// resources are never loaded (neither remote addresses nor local paths).
class ViewerMarkdownDocument : public QTextDocument {
  Q_OBJECT
 public:
  explicit ViewerMarkdownDocument(QObject* parent = nullptr);

  // Parses `markdown` on the calling thread (a worker) and hands the document to the UI thread.
  static std::shared_ptr<QTextDocument> build(const QString& markdown);
  // A plain-text document made the same way, for the monospace view.
  static std::shared_ptr<QTextDocument> buildPlain(const QString& text);
  // A document built on a worker, moved to the UI thread and deleted there once nobody holds it
  // (at once when the last holder is on that thread).
  static std::shared_ptr<QTextDocument> handOver(QTextDocument* doc);

 protected:
  QVariant loadResource(int type, const QUrl& name) override;
};
