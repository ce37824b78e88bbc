#pragma once

#include <QFrame>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

#include "core/text/markdown_document.h"

class QListWidget;

// One entry of the editor's slash menu: what it is called, the words it is found by, and the
// block it makes (an empty block of that type; an image asks for its file first).
struct SlashMenuItem {
  QString id;
  std::function<QString()> name;  // in the active language
  QStringList keywords;           // English and Korean, lower case
  BlockNode block;

  bool matches(const QString& query) const;
};

namespace SlashMenu {

// The standard items in menu order, then the code block last.
QList<SlashMenuItem> items();
// The one code block item: "Code Block" in both languages, found by "code", "code block",
// "codeblock" and "코드".
const SlashMenuItem& codeBlockSlashMenuItem();
// The items whose name or a keyword contains `query` (case ignored); all for an empty query.
QList<SlashMenuItem> filter(const QList<SlashMenuItem>& items, const QString& query);

}  // namespace SlashMenu

// The menu shown under the caret while the user types after "/". It never takes the focus: the
// editor keeps the keyboard and moves the selection with Up and Down.
class SlashMenuPopup : public QFrame {
  Q_OBJECT
 public:
  explicit SlashMenuPopup(QWidget* parent);

  void setItems(const QList<SlashMenuItem>& items);
  const QList<SlashMenuItem>& items() const { return items_; }
  int currentIndex() const;
  void step(int delta);
  QListWidget* list() const { return list_; }

 signals:
  void chosen(int index);

 private:
  QListWidget* list_;
  QList<SlashMenuItem> items_;
};
