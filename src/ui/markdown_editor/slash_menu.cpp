/*
 * Builds the slash menu's entries and the popup that lists them. Each entry holds an id, a name
 * looked up in the active language each time it is read, search keywords and a template block.
 * items() returns the standard entries followed by the shared code block entry, and filter() keeps
 * those whose matches() accepts the query. SlashMenuPopup shows a given list as rows and keeps a
 * copy of it, so a row number from chosen() or currentIndex() indexes straight into items().
 * step() moves the selection with wraparound while neither the frame nor the list ever takes the
 * focus.
 */
#include "ui/markdown_editor/slash_menu.h"

#include <QListWidget>
#include <QVBoxLayout>

#include "ui/kit/app_theme.h"
#include "ui/l10n/app_localizations.h"

namespace {

// Makes an empty template block of the given type. Every type except divider, image and table gets
// an empty delta, so those three carry only attributes (and, for a table, children) and no text.
BlockNode block(const char* type, QVariantMap attributes = {}) {
  BlockNode n;
  n.type = QString::fromLatin1(type);
  n.attributes = std::move(attributes);
  if (n.type != QLatin1String(BlockType::divider) && n.type != QLatin1String(BlockType::image) &&
      n.type != QLatin1String(BlockType::table))
    n.delta = Delta{};
  return n;
}

// A 2×2 table template: colsLen and rowsLen are both 2, aligns "--" has one character per column,
// and the four cells are appended row by row as (0,0), (0,1), (1,0), (1,1), each carrying its own
// position.
BlockNode emptyTable() {
  BlockNode t = block(BlockType::table, {{"colsLen", 2}, {"rowsLen", 2}, {"aligns", "--"}});
  for (int r = 0; r < 2; ++r) {
    for (int c = 0; c < 2; ++c) {
      BlockNode cell = block(BlockType::tableCell, {{"rowPosition", r}, {"colPosition", c}});
      t.children.append(cell);
    }
  }
  return t;
}

using T = AppLocalizations;

// The name is kept as a member-function pointer and called on AppLocalizations::of() each time it
// is read, so a language change shows up without rebuilding the items.
SlashMenuItem item(const char* id, QString (T::*name)() const, QStringList keywords, BlockNode node) {
  return SlashMenuItem{QString::fromLatin1(id), [name] { return (AppLocalizations::of().*name)(); }, std::move(keywords),
                       std::move(node)};
}

}  // namespace

// The query is trimmed and lowered and the name is lowered too, but keywords are compared as
// stored, so they must already be lower case. For example " H1 " becomes "h1" and matches the
// heading 1 keyword "h1"; an empty or blank query matches every item.
bool SlashMenuItem::matches(const QString& query) const {
  const QString q = query.trimmed().toLower();
  if (q.isEmpty()) return true;
  if (name && name().toLower().contains(q)) return true;
  for (const QString& k : keywords) {
    if (k.contains(q)) return true;
  }
  return false;
}

// A function-local static built on the first call. Its name is a fixed string, not a localization
// lookup, so it reads the same in every language.
const SlashMenuItem& SlashMenu::codeBlockSlashMenuItem() {
  static const SlashMenuItem code{QStringLiteral("code"), [] { return QStringLiteral("Code Block"); },
                                  {QStringLiteral("code"), QStringLiteral("code block"), QStringLiteral("codeblock"),
                                   QStringLiteral("코드")},
                                  BlockNode::code(QString(), QString())};
  return code;
}

// The list is built anew on each call, so every caller gets its own copies of the template blocks.
QList<SlashMenuItem> SlashMenu::items() {
  QList<SlashMenuItem> list = {
      item("text", &T::slashText, {"text", "paragraph", "텍스트", "문단"}, block(BlockType::paragraph)),
      item("heading1", &T::slashHeading1, {"heading 1", "h1", "title", "제목 1", "제목"},
           block(BlockType::heading, {{"level", 1}})),
      item("heading2", &T::slashHeading2, {"heading 2", "h2", "subtitle", "제목 2", "제목"},
           block(BlockType::heading, {{"level", 2}})),
      item("heading3", &T::slashHeading3, {"heading 3", "h3", "제목 3", "제목"}, block(BlockType::heading, {{"level", 3}})),
      item("bulleted", &T::slashBulletedList, {"bulleted list", "bullet", "list", "글머리", "목록"},
           block(BlockType::bulletedList)),
      item("numbered", &T::slashNumberedList, {"numbered list", "number", "list", "번호", "목록"},
           block(BlockType::numberedList)),
      item("todo", &T::slashTodoList, {"to-do list", "todo", "checkbox", "task", "할 일", "목록", "체크"},
           block(BlockType::todoList, {{"checked", false}})),
      item("quote", &T::slashQuote, {"quote", "인용"}, block(BlockType::quote)),
      item("table", &T::slashTable, {"table", "표"}, emptyTable()),
      item("divider", &T::slashDivider, {"divider", "line", "separator", "구분선"}, block(BlockType::divider)),
      item("image", &T::image, {"image", "picture", "photo", "이미지", "사진", "그림"},
           block(BlockType::image, {{"url", ""}, {"alt", ""}})),
  };
  // The code block entry is appended as a copy of the shared static, which places it after all the
  // standard entries.
  list.append(codeBlockSlashMenuItem());
  return list;
}

// Keeps the order of `items` and returns all of them for an empty query.
QList<SlashMenuItem> SlashMenu::filter(const QList<SlashMenuItem>& items, const QString& query) {
  QList<SlashMenuItem> out;
  for (const SlashMenuItem& i : items) {
    if (i.matches(query)) out.append(i);
  }
  return out;
}

// Both the frame and the list refuse focus, so the editor keeps the keyboard while the popup is
// open. The list takes the frame's menu palette so its rows follow the theme.
SlashMenuPopup::SlashMenuPopup(QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("slashMenu"));
  setFrameShape(QFrame::StyledPanel);
  setFocusPolicy(Qt::NoFocus);
  setAutoFillBackground(true);
  setPalette(AppTheme::menuPalette(AppTheme::current()));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  list_ = new QListWidget(this);
  list_->setFocusPolicy(Qt::NoFocus);
  list_->setFrameShape(QFrame::NoFrame);
  list_->setPalette(palette());
  layout->addWidget(list_);
  // The clicked row number indexes items_ because the rows are created in the same order as the
  // stored items.
  connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* it) { emit chosen(list_->row(it)); });
  resize(240, 280);
}

// The items are copied so that indices from chosen() and currentIndex() still map to them. Each
// row shows the name, or the id when there is no name function, and also stores the id under
// Qt::UserRole.
void SlashMenuPopup::setItems(const QList<SlashMenuItem>& items) {
  items_ = items;
  list_->clear();
  for (const SlashMenuItem& i : items_) {
    auto* row = new QListWidgetItem(i.name ? i.name() : i.id, list_);
    row->setData(Qt::UserRole, i.id);
  }
  // The first row is preselected so Enter has a target; an empty list leaves no current row.
  if (!items_.isEmpty()) list_->setCurrentRow(0);
  // The height fits at most 8 rows (more rows scroll) and at least 1 even when the list is empty,
  // using the first row's size hint or 24 when it has none. For example, 12 items at 24 px give 8
  // × 24 + 12 = 204 px; the width stays 240.
  const int rows = std::min<int>(static_cast<int>(items_.size()), 8);
  resize(240, std::max(1, rows) * (list_->sizeHintForRow(0) > 0 ? list_->sizeHintForRow(0) : 24) + 12);
}

int SlashMenuPopup::currentIndex() const { return list_->currentRow(); }

void SlashMenuPopup::step(int delta) {
  if (items_.isEmpty()) return;
  const int n = static_cast<int>(items_.size());
  // Wraps in both directions. With n = 12 and row 0 current, step(-1) gives ((0 − 1) % 12 + 12) %
  // 12 = 11; the second modulo undoes C++'s negative remainder, which would otherwise give −1.
  list_->setCurrentRow(((list_->currentRow() + delta) % n + n) % n);
}
