/*
 * Draws a markdown-document memo as a compact clickable summary: a time line, an article icon with
 * the content's first line as a title, and up to two lines of preview made from the other lines.
 * The widgets are created once in the constructor; refresh() only sets their texts and colors from
 * the card state's memo. It runs on revealedChanged, on language and palette changes and after the
 * editor closes. A left click released inside opens the document's file, in the side panel when
 * the card supplies onOpenMedia, else as an editor screen pushed on the navigator.
 */
#include "ui/cards/markdown_memo_body.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QVBoxLayout>

#include "ui/l10n/app_localizations.h"
#include "ui/markdown_editor/markdown_editor_screen.h"
#include "core/store/path_service.h"
#include "core/text/ecma_text.h"
#include "ui/kit/app_theme.h"
#include "ui/kit/elided_label.h"
#include "ui/cards/memo_card_state.h"
#include "ui/kit/icons/icons.h"
#include "ui/kit/navigator.h"

namespace {

// For example, 7 gives "07"; values of two or more digits are left as they are.
QString twoDigits(int v) { return QString::number(v).rightJustified(2, QLatin1Char('0')); }

// The card's time text: the time of day for a memo written on its own day, else the full
// creation time.
QString timeText(const Memo& m) {
  // Only calendar fields in local time are compared, so a timestamp later on the memo's own date
  // still shows just "HH:mm". Any other day shows the creation time as "YYYY.MM.DD HH:mm".
  const DateTime::Fields day = m.date.toLocal().fields();
  const DateTime::Fields at = m.timestamp.toLocal().fields();
  if (day.year == at.year && day.month == at.month && day.day == at.day)
    return twoDigits(at.hour) + QLatin1Char(':') + twoDigits(at.minute);
  const DateTime::Fields c = m.createdAt.toLocal().fields();
  return QString::asprintf("%04lld.%02d.%02d %02d:%02d", static_cast<long long>(c.year), c.month, c.day, c.hour,
                           c.minute);
}

}  // namespace

MarkdownMemoBody::MarkdownMemoBody(MemoCardState* card, QWidget* parent) : QWidget(parent), card_(card) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  time_ = new QLabel(this);
  time_->setObjectName(QStringLiteral("time"));
  time_->setTextFormat(Qt::PlainText);
  {
    QFont f = time_->font();
    f.setPixelSize(12);
    f.setWeight(QFont::Medium);
    time_->setFont(f);
  }
  column->addWidget(time_);
  column->addSpacing(4);
  auto* titleRow = new QHBoxLayout();
  titleRow->setSpacing(6);
  icon_ = new QLabel(this);
  icon_->setFixedSize(16, 16);
  title_ = new ElidedLabel(this);
  title_->setObjectName(QStringLiteral("title"));
  title_->setPixelSize(15, QFont::DemiBold);
  titleRow->addWidget(icon_, 0, Qt::AlignVCenter);
  titleRow->addWidget(title_, 1);
  column->addLayout(titleRow);
  preview_ = new ElidedLabel(this);
  preview_->setObjectName(QStringLiteral("preview"));
  preview_->setPixelSize(14);
  preview_->setMaxLines(2);
  column->addSpacing(2);
  column->addWidget(preview_);
  setCursor(Qt::PointingHandCursor);
  if (card_) connect(card_, &MemoCardState::revealedChanged, this, &MarkdownMemoBody::refresh);
  // The first refresh fills in the texts; without a card or memo they stay empty.
  refresh();
}

// Unlike the calendar body's title, this one is trimmed.
QString MarkdownMemoBody::titleOf(const QString& content) {
  return EcmaText::trim(content.section(QLatin1Char('\n'), 0, 0));
}

// Lines after the first are joined with single spaces, so "T\nline one\nline two" gives "line one
// line two". Empty or one-line content gives an empty preview.
QString MarkdownMemoBody::previewOf(const QString& content) {
  QStringList lines = content.split(QLatin1Char('\n'));
  if (!lines.isEmpty()) lines.removeFirst();
  return EcmaText::trim(lines.join(QLatin1Char(' ')));
}

// Colors are set again on every call, so a palette change only needs this method and not a
// rebuild. An empty title shows the localized untitled text, and an empty preview hides its label.
void MarkdownMemoBody::refresh() {
  const MemoPtr memo = card_ ? card_->memo() : nullptr;
  if (!memo) return;
  const ThemeColors& c = AppTheme::current();
  QPalette pal = time_->palette();
  pal.setColor(QPalette::WindowText, c.onSurfaceVariant);
  time_->setPalette(pal);
  time_->setText(timeText(*memo));
  icon_->setPixmap(Icons::pixmap(Icons::Name::article, c.primary, 16, devicePixelRatioF()));
  const QString title = titleOf(memo->content);
  title_->setText(title.isEmpty() ? AppLocalizations::of(this).untitled() : title);
  title_->setColor(c.onSurface);
  const QString preview = previewOf(memo->content);
  preview_->setText(preview);
  preview_->setColor(c.onSurfaceVariant);
  preview_->setVisible(!preview.isEmpty());
}

// A memo without a markdown file path opens nothing. card_ is dereferenced below only after a memo
// was found, which already requires a card.
void MarkdownMemoBody::openDocument() {
  const MemoPtr memo = card_ ? card_->memo() : nullptr;
  if (!memo || !memo->mdFilePath) return;
  QString path;
  try {
    path = PathService::resolveMedia(MediaKind::markdown, *memo->mdFilePath);
  } catch (const std::exception& e) {
    qDebug("[MarkdownMemoBody] openDocument error: %s", e.what());
    return;  // a stored path that leaves the data folder opens nothing
  }
  if (card_->onOpenMedia) {
    card_->onOpenMedia(SidePanelContent::markdown(path, memo));
    return;
  }
  Navigator* nav = Navigator::of(this);
  if (!nav) return;
  MarkdownEditorScreen::Fields f;
  f.filePath = path;
  f.editingMemo = memo;
  f.readOnly = false;
  QPointer<MarkdownMemoBody> self(this);
  // The editor opens editable. The guarded pointer covers the body being destroyed while the
  // editor is open; otherwise the summary is refreshed to show any edits and editorClosed is
  // emitted.
  nav->push(new MarkdownEditorScreen(std::move(f)), [self](const QVariant&) {
    if (!self) return;
    self->refresh();
    emit self->editorClosed();
  });
}

// Accepting the left press makes the release come here. Default handling is kept for the other
// buttons.
void MarkdownMemoBody::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    event->accept();
    return;
  }
  QWidget::mousePressEvent(event);
}

// A release outside the widget opens nothing, so dragging away cancels the click.
void MarkdownMemoBody::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
    openDocument();
    return;
  }
  QWidget::mouseReleaseEvent(event);
}

// Reapplies the texts and colors after the base handler has updated the language or palette.
void MarkdownMemoBody::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LanguageChange || event->type() == QEvent::PaletteChange) refresh();
}
