/*
 * Shows a text or Markdown file under a title bar, in a stacked body that starts on a spinner.
 * loadFile reads the file and builds its QTextDocument on a worker thread, and a watcher brings
 * the result back to the GUI thread. There, a .md file gets a read-only QTextEdit and any other
 * file a monospace QPlainTextEdit; a failed read switches to the error label instead. loaded is
 * emitted in both cases. Palette and language changes reapply the theme and the localized error
 * text, and closing either calls onClose or pops the page.
 */
#include "ui/viewers/text_viewer_screen.h"

#include <QApplication>
#include <QEvent>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include "ui/l10n/app_localizations.h"
#include "core/media/media_service.h"
#include "core/media/text_file_loader.h"
#include "ui/kit/icons/icons.h"
#include "ui/kit/app_theme.h"
#include "ui/kit/busy_spinner.h"
#include "ui/kit/navigator.h"
#include "ui/viewers/viewer_chrome.h"
#include "ui/viewers/viewer_markdown_document.h"

namespace {

// The worker's result: the loader's content, text or error, and the document built from it. The
// document is shared so it can leave the worker thread.
struct Loaded {
  TextFileLoader::Content content;
  std::shared_ptr<QTextDocument> doc;
};

}  // namespace

TextViewerScreen::TextViewerScreen(QString filePath, std::function<void()> onClose, QWidget* parent)
    : QWidget(parent), filePath_(std::move(filePath)), onClose_(std::move(onClose)) {
  setAutoFillBackground(true);
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);

  bar_ = new QWidget(this);
  bar_->setObjectName(QStringLiteral("titleBar"));
  bar_->setAutoFillBackground(true);
  auto* row = new QHBoxLayout(bar_);
  row->setContentsMargins(4, 4, 12, 4);
  close_ = new QToolButton(bar_);
  close_->setObjectName(QStringLiteral("close"));
  close_->setAutoRaise(true);
  close_->setIconSize(QSize(24, 24));
  connect(close_, &QToolButton::clicked, this, &TextViewerScreen::closeViewer);
  title_ = new QLabel(displayName(filePath_), bar_);
  title_->setObjectName(QStringLiteral("title"));
  title_->setTextFormat(Qt::PlainText);
  {
    QFont f = title_->font();
    f.setPixelSize(16);
    title_->setFont(f);
  }
  row->addWidget(close_);
  row->addWidget(title_, 1);
  root->addWidget(bar_);

  body_ = new QStackedWidget(this);
  auto* spinnerPage = new QWidget(body_);
  auto* spinnerBox = new QVBoxLayout(spinnerPage);
  spinner_ = new BusySpinner(36, 4, spinnerPage);
  spinnerBox->addWidget(spinner_, 0, Qt::AlignCenter);
  errorLabel_ = new QLabel(body_);
  errorLabel_->setObjectName(QStringLiteral("error"));
  errorLabel_->setTextFormat(Qt::PlainText);
  errorLabel_->setAlignment(Qt::AlignCenter);
  errorLabel_->setWordWrap(true);
  errorLabel_->setContentsMargins(24, 24, 24, 24);
  // The spinner page is added first, so it is current at start. The error label, and later the
  // editor, are shown through setCurrentWidget.
  body_->addWidget(spinnerPage);
  body_->addWidget(errorLabel_);
  root->addWidget(body_, 1);

  applyTheme();
  loadFile();
}

TextViewerScreen::~TextViewerScreen() {
  // The editor shows a document this page holds: the editor goes first.
  delete editor_;
  editor_ = nullptr;
}

QString TextViewerScreen::displayName(const QString& path) { return ViewerChrome::displayName(path); }

bool TextViewerScreen::isMarkdown(const QString& path) {
  // Only an extension equal to ".md" selects the Markdown view. Every other file is shown as plain
  // text.
  return MediaService::getFileExtension(path) == QLatin1String(".md");
}

void TextViewerScreen::loadFile() {
  const QString path = filePath_;
  const bool markdown = isMarkdown(path);
  // Reading, decoding and parsing all happen on a worker: a big file never stalls the window.
  QFuture<Loaded> work = QtConcurrent::run([path, markdown] {
    Loaded out;
    out.content = TextFileLoader::read(path);
    // A document is built only when the loader returned text. Otherwise doc stays null and the
    // error travels in content.
    if (out.content.text)
      out.doc = markdown ? ViewerMarkdownDocument::build(*out.content.text)
                         : ViewerMarkdownDocument::buildPlain(*out.content.text);
    return out;
  });
  // A watcher, not a continuation: it reports on this thread however early the worker ends.
  auto* watcher = new QFutureWatcher<Loaded>(this);
  connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, markdown] {
    // A future that ended without a result yields an empty Loaded. Its missing text leads to the
    // "Read failed" message below.
    const Loaded result = watcher->future().resultCount() > 0 ? watcher->future().result() : Loaded{};
    watcher->deleteLater();
    if (!result.content.text) {
      showError(result.content.error.isEmpty() ? QStringLiteral("Read failed") : result.content.error);
    } else {
      // content_ keeps the raw text alongside the built document.
      content_ = *result.content.text;
      showDocument(result.doc, markdown);
    }
    emit loaded();
  });
  watcher->setFuture(work);
}

void TextViewerScreen::showDocument(std::shared_ptr<QTextDocument> doc, bool markdown) {
  document_ = std::move(doc);
  const ThemeColors& c = AppTheme::current();
  if (markdown) {
    auto* view = new QTextEdit(body_);
    view->setObjectName(QStringLiteral("markdown"));
    view->setFrameShape(QFrame::NoFrame);
    view->setReadOnly(true);
    // Selectable, but links are not followed.
    view->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    view->setDocument(document_.get());
    // The margin belongs to the document, so either view shows 16 px around the text.
    document_->setDocumentMargin(16);
    editor_ = view;
    state_ = State::markdown;
  } else {
    // QPlainTextEdit accepts only a document laid out by QPlainTextDocumentLayout, so the built
    // document gets one before it is shown.
    document_->setDocumentLayout(new QPlainTextDocumentLayout(document_.get()));
    QFont mono(QStringLiteral("monospace"));
    mono.setStyleHint(QFont::Monospace);
    mono.setPixelSize(14);
    document_->setDefaultFont(mono);
    auto* view = new QPlainTextEdit(body_);
    view->setObjectName(QStringLiteral("plain"));
    view->setFrameShape(QFrame::NoFrame);
    view->setReadOnly(true);
    view->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    view->setDocument(document_.get());
    view->setFont(mono);
    document_->setDocumentMargin(16);
    editor_ = view;
    state_ = State::plain;
  }
  // Both kinds of editor take the theme's surface and onSurface colours through Base and Text.
  QPalette pal = editor_->palette();
  pal.setColor(QPalette::Base, c.surface);
  pal.setColor(QPalette::Text, c.onSurface);
  editor_->setPalette(pal);
  body_->addWidget(editor_);
  body_->setCurrentWidget(editor_);
}

void TextViewerScreen::showError(const QString& error) {
  // error_ keeps the raw message so a language change can rebuild the localized text from it.
  error_ = error;
  state_ = State::failed;
  errorLabel_->setText(AppLocalizations::of(this).cannotOpenFile(error));
  body_->setCurrentWidget(errorLabel_);
}

void TextViewerScreen::applyTheme() {
  const ThemeColors& c = AppTheme::current();
  QPalette bar = bar_->palette();
  bar.setColor(QPalette::Window, c.surface);
  bar.setColor(QPalette::WindowText, c.onSurface);
  bar_->setPalette(bar);
  // A cross when hosted with onClose, a back arrow when shown as a page of its own.
  close_->setIcon(onClose_ ? Icons::icon(Icons::Name::close, c.onSurface)
                           : Icons::icon(Icons::Name::back, c.onSurface));
  QPalette err = errorLabel_->palette();
  err.setColor(QPalette::WindowText, c.error);
  errorLabel_->setPalette(err);
  spinner_->setColor(c.primary);
}

void TextViewerScreen::changeEvent(QEvent* event) {
  // The base handler runs first. A palette change then reapplies the theme, and a language change
  // rewrites the error text only after a failed load.
  QWidget::changeEvent(event);
  if (event->type() == QEvent::PaletteChange) applyTheme();
  if (event->type() == QEvent::LanguageChange && state_ == State::failed)
    errorLabel_->setText(AppLocalizations::of(this).cannotOpenFile(error_));
}

void TextViewerScreen::closeViewer() {
  // Whatever holds the keyboard focus lets go first (a selection in the text included).
  if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
  if (onClose_) {
    onClose_();
    return;
  }
  if (Navigator* nav = Navigator::of(this)) nav->popPage(this);
}
