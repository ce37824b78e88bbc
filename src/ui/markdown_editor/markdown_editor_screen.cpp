/*
 * Opens, edits, saves and exports one markdown memo file inside a block editor, with a loading
 * page, an error page and the editor stacked under a title bar. Loading starts on the first show:
 * the path is checked, then the file is read, decoded and built into rich text on a worker, and
 * the result is adopted on the UI thread. A baseline of the file text as a save would write it is
 * kept, and saving compares against it, so an unchanged document writes nothing. Saving an
 * existing memo writes the file, stores a new memo version and deletes the other versions of the
 * same origin on that day. A new document is handed back to the caller through the navigator
 * instead. Closing saves an existing memo or asks before discarding a new one, and the destructor
 * saves if closing did not.
 */
#include "ui/markdown_editor/markdown_editor_screen.h"

#include <QDebug>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include "core/base/clock.h"
#include "core/composer/memo_save_controller.h"
#include "core/diagnostics/crash_report_service.h"
#include "core/store/boxwell_service.h"
#include "core/store/path_service.h"
#include "core/sync/mesh/tailscale_service.h"
#include "core/sync/sync_service.h"
#include "core/text/ecma_text.h"
#include "core/text/markdown_encoder.h"
#include "core/text/markdown_memo_file.h"
#include "ui/kit/app_theme.h"
#include "ui/kit/busy_spinner.h"
#include "ui/kit/icons/icons.h"
#include "ui/kit/message_bar.h"
#include "ui/kit/navigator.h"
#include "ui/l10n/app_localizations.h"
#include "ui/markdown_editor/markdown_block_editor.h"

namespace {

// Test hook for the export path; while it holds no function the real save dialog is used. The
// function-local static is shared by every screen.
std::function<QString(const QString&)>& exportDialog() {
  static std::function<QString(const QString&)> d;
  return d;
}

// Test hook for the discard question; while it holds no function a message box asks.
std::function<bool()>& discardQuestion() {
  static std::function<bool()> q;
  return q;
}

// Deletions are recorded for sync only while the mesh reports connected.
bool meshConnected() { return TailscaleService::statusNotifier().value() == TailscaleStatus::connected; }

// Maps each refused-path, encoding and size error to its own message; an io error, or any kind the
// switch does not return for, falls through to the generic text carrying the error's own
// description.
QString errorText(const MarkdownMemoFile::Error& e) {
  const AppLocalizations& t = AppLocalizations::of();
  switch (e.kind()) {
    case MarkdownMemoFile::Error::Kind::pathRefused: return t.markdownPathRefused();
    case MarkdownMemoFile::Error::Kind::notUtf8: return t.markdownNotUtf8();
    case MarkdownMemoFile::Error::Kind::tooLarge: return t.markdownTooLarge();
    case MarkdownMemoFile::Error::Kind::io: break;
  }
  return t.cannotOpenFile(QString::fromStdString(e.what()));
}

}  // namespace

MarkdownEditorScreen::MarkdownEditorScreen(Fields fields, QWidget* parent)
    : QWidget(parent), fields_(std::move(fields)), alive_(std::make_shared<bool>(true)) {
  setObjectName(QStringLiteral("markdownEditorScreen"));
  // Kept apart from fields_ because each save replaces it with the newly stored version.
  editingMemo_ = fields_.editingMemo;
  // Must run before applyTexts, which writes into the title, export and save widgets built here.
  buildViews();
  applyTexts();
}

MarkdownEditorScreen::~MarkdownEditorScreen() {
  *alive_ = false;
  // The input-method guard is removed while the editor still exists; the autosave is skipped when
  // closeViewer already attempted a save.
  if (editor_) editor_->unregisterCjkInterceptor();
  if (!savedOnClose_) autoSaveBeforeDispose();
}

void MarkdownEditorScreen::setExportDialogForTest(std::function<QString(const QString&)> dialog) {
  exportDialog() = std::move(dialog);
}

void MarkdownEditorScreen::setDiscardQuestionForTest(std::function<bool()> question) {
  discardQuestion() = std::move(question);
}

void MarkdownEditorScreen::buildViews() {
  const ThemeColors& c = AppTheme::current();
  setAutoFillBackground(true);
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);

  auto* bar = new QWidget(this);
  bar->setObjectName(QStringLiteral("titleBar"));
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(4, 4, 8, 4);
  close_ = new QToolButton(bar);
  close_->setObjectName(QStringLiteral("close"));
  close_->setAutoRaise(true);
  close_->setIconSize(QSize(24, 24));
  close_->setIcon(Icons::icon(Icons::Name::close, c.onSurface));
  connect(close_, &QToolButton::clicked, this, &MarkdownEditorScreen::closeViewer);
  row->addWidget(close_);

  title_ = new QLineEdit(bar);
  title_->setObjectName(QStringLiteral("title"));
  title_->setFrame(false);
  {
    QFont f = title_->font();
    f.setPixelSize(16);
    title_->setFont(f);
    QPalette pal = title_->palette();
    pal.setColor(QPalette::Base, Qt::transparent);
    pal.setColor(QPalette::PlaceholderText, c.onSurfaceVariant);
    title_->setPalette(pal);
  }
  title_->setReadOnly(fields_.readOnly);
  row->addWidget(title_, 1);

  export_ = new QToolButton(bar);
  export_->setObjectName(QStringLiteral("export"));
  export_->setAutoRaise(true);
  export_->setIconSize(QSize(22, 22));
  export_->setIcon(Icons::icon(Icons::Name::download, c.onSurface));
  connect(export_, &QToolButton::clicked, this, &MarkdownEditorScreen::exportDocument);
  row->addWidget(export_);

  save_ = new QPushButton(bar);
  save_->setObjectName(QStringLiteral("save"));
  save_->setFlat(true);
  save_->setCursor(Qt::PointingHandCursor);
  {
    QFont f = save_->font();
    f.setWeight(QFont::DemiBold);
    save_->setFont(f);
    QPalette pal = save_->palette();
    pal.setColor(QPalette::ButtonText, c.primary);
    save_->setPalette(pal);
  }
  save_->setVisible(!fields_.readOnly);
  connect(save_, &QPushButton::clicked, this, &MarkdownEditorScreen::save);
  row->addWidget(save_);
  root->addWidget(bar);

  stack_ = new QStackedWidget(this);
  // The loading page is added first, so it is the page shown until startLoad switches to the error
  // label or the editor.
  auto* loadingPage = new QWidget(stack_);
  auto* loadingLayout = new QVBoxLayout(loadingPage);
  spinner_ = new BusySpinner(32, 3, loadingPage);
  spinner_->setColor(c.primary);
  loadingLayout->addWidget(spinner_, 0, Qt::AlignCenter);
  stack_->addWidget(loadingPage);

  errorLabel_ = new QLabel(stack_);
  errorLabel_->setObjectName(QStringLiteral("error"));
  errorLabel_->setTextFormat(Qt::PlainText);
  errorLabel_->setWordWrap(true);
  errorLabel_->setAlignment(Qt::AlignCenter);
  {
    QPalette pal = errorLabel_->palette();
    pal.setColor(QPalette::WindowText, c.error);
    errorLabel_->setPalette(pal);
  }
  stack_->addWidget(errorLabel_);

  editor_ = new MarkdownBlockEditor(stack_);
  editor_->setReadOnlyMode(fields_.readOnly);
  stack_->addWidget(editor_);
  root->addWidget(stack_, 1);
  // These stay disabled until the load's finish step enables them, so nothing can be edited, saved
  // or exported before a document is shown.
  title_->setEnabled(false);
  export_->setEnabled(false);
  save_->setEnabled(false);
}

void MarkdownEditorScreen::applyTexts() {
  const AppLocalizations& t = AppLocalizations::of(this);
  title_->setPlaceholderText(t.document());
  export_->setToolTip(t.export_());
  save_->setText(t.save());
}

void MarkdownEditorScreen::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange) applyTexts();
  QWidget::changeEvent(event);
}

void MarkdownEditorScreen::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Loading waits for the first show; the flag keeps later shows from reloading over edits.
  if (!initialized_) {
    initialized_ = true;
    startLoad();
  }
}

void MarkdownEditorScreen::startLoad() {
  const QString defaultTitle = AppLocalizations::of(this).document();
  // Setting error_ here makes save, close and export skip all writing for the rest of this
  // screen's life.
  auto fail = [this](const QString& text) {
    error_ = text;
    loading_ = false;
    errorLabel_->setText(text);
    stack_->setCurrentWidget(errorLabel_);
    emit loaded();
  };
  QString path = fields_.filePath;
  // An explicit file path wins; otherwise the memo's own markdown file is used, and with neither
  // the screen starts blank.
  if (path.isEmpty() && editingMemo_ && editingMemo_->mdFilePath) path = *editingMemo_->mdFilePath;
  if (!path.isEmpty()) {
    try {
      checkedPath_ = MarkdownMemoFile::checkedPath(path);
    } catch (const MarkdownMemoFile::Error& e) {
      qDebug().noquote() << "[MarkdownEditorScreen] load error:" << e.what();
      fail(errorText(e));
      return;
    }
  }
  // `baseline` is the file text the shown document stands for, read back from the rich text the
  // way a save reads it (empty: read it here).
  auto finish = [this](const MarkdownMemoFile::Loaded& doc, std::shared_ptr<QTextDocument> text, const QString& baseline) {
    title_->setText(doc.title);
    if (text) editor_->adoptDocument(std::move(text));
    else editor_->loadDocument(doc.document);
    initialTitle_ = doc.title;
    // Only the blank-document path passes an empty baseline, so it is taken from the editor now:
    // the encoded blank document with the default title prepended.
    baseline_ = baseline.isEmpty() ? prependTitle(markdownText(), doc.title) : baseline;
    loading_ = false;
    title_->setEnabled(true);
    export_->setEnabled(true);
    save_->setEnabled(true);
    stack_->setCurrentWidget(editor_);
    editor_->setFocus();
    // The input-method guard comes once the first frame of the document is up.
    QPointer<MarkdownEditorScreen> self(this);
    // The guard is registered one event-loop turn later; the pointer check covers a screen or
    // editor that is gone by then.
    QTimer::singleShot(0, this, [self] {
      if (self && self->editor_) self->editor_->registerCjkInterceptor();
    });
    emit loaded();
  };
  // No file: a blank document titled with the default title, with no document folder for image
  // paths.
  if (checkedPath_.isEmpty()) {
    MarkdownMemoFile::Loaded blank;
    blank.title = defaultTitle;
    blank.document = BlockDocument::blank();
    finish(blank, nullptr, QString());
    return;
  }
  // Relative image paths in the document resolve against the file's own folder.
  editor_->setDocumentFolder(QFileInfo(checkedPath_).absolutePath());
  // Reading, decoding and building the rich text run on a worker; the window only shows the result.
  struct Result {
    MarkdownMemoFile::Loaded loaded;
    std::shared_ptr<QTextDocument> text;
    QString baseline;
  };
  // Everything the worker needs is copied first, because the worker must not touch the screen or
  // its widgets.
  const QString checked = checkedPath_;
  const BlockTextMapping::Style style = editor_->blockStyle();
  const BlockTextMapping::ImageProvider images = editor_->imageProvider();
  QPointer<MarkdownEditorScreen> self(this);
  QtConcurrent::run([checked, defaultTitle, style, images] {
    Result r;
    try {
      r.loaded = MarkdownMemoFile::loadNow(checked, defaultTitle);
    } catch (const MarkdownMemoFile::Error& e) {
      // A failure travels back inside the result rather than as an exception, so the UI-thread
      // step below decides between the error page and the editor.
      r.loaded.error = e;
      return r;
    } catch (const std::exception& e) {
      r.loaded.error = MarkdownMemoFile::Error(MarkdownMemoFile::Error::Kind::io, e.what());
      return r;
    }
    // Reading a large document back costs as much as building it: done here instead of on the
    // window thread when it is shown.
    BlockDocument shown;
    // Reading back what blockDocument() will answer makes the baseline match what a save of the
    // untouched document produces, so opening and closing without edits writes nothing.
    r.text = MarkdownBlockEditor::buildDocument(r.loaded.document, style, images, &shown);
    r.baseline = prependTitle(MarkdownEncoder::encode(shown), r.loaded.title);
    return r;
  }).then(this, [self, fail, finish](const Result& r) {
    if (!self) return;
    if (r.loaded.error) {
      qDebug().noquote() << "[MarkdownEditorScreen] load error:" << r.loaded.error->what();
      fail(errorText(*r.loaded.error));
      return;
    }
    finish(r.loaded, r.text, r.baseline);
  });
}

QString MarkdownEditorScreen::markdownText() const {
  return editor_ ? MarkdownEncoder::encode(editor_->blockDocument()) : QString();
}

QString MarkdownEditorScreen::prependTitle(const QString& body, const QString& title) {
  return MarkdownMemoFile::prependTitle(body, title);
}

// An exact string comparison of the whole file text, title line included, against the text last
// loaded or written.
bool MarkdownEditorScreen::hasChanged(const QString& fileText) const { return fileText != baseline_; }

void MarkdownEditorScreen::reportUncaught(const char* what, const std::exception& e) {
  qDebug().noquote() << "[MarkdownEditorScreen]" << what << "error:" << e.what();
  // std::current_exception is only meaningful inside a catch block, which is where every caller
  // here invokes this.
  if (CrashReportService::isInitialized()) CrashReportService::captureException(std::current_exception());
}

void MarkdownEditorScreen::save() {
  // Nothing is saved while loading, after a load error or in read-only mode.
  if (loading_ || !error_.isEmpty() || fields_.readOnly) return;
  const AppLocalizations& t = AppLocalizations::of(this);
  const QString markdown = markdownText();
  QString title = EcmaText::trim(title_->text());
  if (title.isEmpty()) title = t.untitled();
  // A blank body under the untitled title counts as nothing to save: a whitespace-only title
  // becomes untitled above, and with an empty body the call returns.
  if (EcmaText::trim(markdown).isEmpty() && title == t.untitled()) return;
  const QString fileText = prependTitle(markdown, title);
  if (!editingMemo_) {
    // A new document goes back to the composer, which stores it.
    QVariantMap result{{QStringLiteral("mdContent"), fileText}, {QStringLiteral("title"), title}};
    // Marked closing so a later closeViewer does not ask about discarding what was just handed
    // back.
    closing_ = true;
    if (Navigator* nav = Navigator::of(this)) nav->popPage(this, result);
    return;
  }
  try {
    // performSave answers null when nothing changed, so onSaved fires only after a real write; the
    // short confirmation shows either way.
    if (MemoPtr saved = performSave(fileText, title)) {
      editingMemo_ = saved;
      if (fields_.onSaved) fields_.onSaved();
    }
  } catch (const std::exception& e) {
    reportUncaught("save", e);
    MessageBar::show(this, t.saveFailed(QString::fromStdString(e.what())));
    return;
  }
  MessageBar::show(this, t.save(), 1000);
}

void MarkdownEditorScreen::closeViewer() {
  // A second close after a save or close has started does nothing.
  if (closing_) return;
  const AppLocalizations& t = AppLocalizations::of(this);
  if (!loading_ && error_.isEmpty() && !fields_.readOnly) {
    if (editingMemo_) {
      // Set before the attempt so the destructor does not save again, even when this save throws.
      savedOnClose_ = true;
      QString title = EcmaText::trim(title_->text());
      if (title.isEmpty()) title = t.untitled();
      try {
        if (MemoPtr saved = performSave(prependTitle(markdownText(), title), title)) {
          editingMemo_ = saved;
          if (fields_.onSaved) fields_.onSaved();
        }
      } catch (const std::exception& e) {
        // The close goes on; what was saved stays saved and the failure is reported.
        reportUncaught("close", e);
      }
    } else {
      // A new document with something in it is not thrown away without asking.
      const bool empty = EcmaText::trim(markdownText()).isEmpty() &&
                         (EcmaText::trim(title_->text()).isEmpty() || title_->text() == initialTitle_);
      if (!empty) {
        bool discard = false;
        if (discardQuestion()) {
          discard = discardQuestion()();
        } else {
          QMessageBox box(QMessageBox::Question, t.discardDocumentTitle(), t.discardDocumentBody(), QMessageBox::NoButton, this);
          QPushButton* yes = box.addButton(t.discard(), QMessageBox::DestructiveRole);
          box.addButton(t.keepEditing(), QMessageBox::RejectRole);
          box.exec();
          discard = box.clickedButton() == yes;
        }
        if (!discard) return;
      }
    }
  }
  // Also reached while loading, after a load error or in read-only mode, where nothing is saved or
  // asked.
  finishClose();
}

void MarkdownEditorScreen::finishClose() {
  closing_ = true;
  // A supplied close callback replaces the navigator pop.
  if (fields_.onClose) {
    fields_.onClose();
    return;
  }
  if (Navigator* nav = Navigator::of(this)) nav->popPage(this);
}

// Returns the newly stored memo, or null when there is no memo or the text equals the baseline;
// write and store failures propagate as exceptions to the caller.
MemoPtr MarkdownEditorScreen::performSave(const QString& fileText, const QString& title) {
  const MemoPtr old = editingMemo_;
  if (!old) return nullptr;
  if (!hasChanged(fileText)) return nullptr;
  QString path = checkedPath_;
  if (path.isEmpty()) {
    if (!old->mdFilePath) throw std::runtime_error("memo has no markdown file");
    // A memo opened without a checked path gets its own file checked now, and the result is kept
    // for later saves.
    path = MarkdownMemoFile::checkedPath(*old->mdFilePath);
    checkedPath_ = path;
  }
  MarkdownMemoFile::write(path, fileText);
  // Updated only after the write succeeds, so a failed write leaves the text counted as changed
  // and the next save retries it.
  baseline_ = fileText;

  // The origin ties versions together: the first version has no originId and uses its own id, and
  // every later version carries that id as originId.
  const QString origin = old->originId ? *old->originId : old->id;
  Memo::Extra extra;
  extra.mdFilePath = old->mdFilePath;
  extra.originId = origin;
  extra.quotedMemoId = old->quotedMemoId;
  extra.quotedMemoDate = old->quotedMemoDate;
  extra.quotedMemoPreview = old->quotedMemoPreview;
  // Each save makes a memo with a fresh id; date and timestamp come from the old version, so the
  // new one stays on the same day.
  MemoPtr next = Memo::create(MemoSaveController::newId(), MemoSaveController::markdownPreview(fileText, title), old->date,
                              old->timestamp, Clock::now(), std::move(extra));
  // The new version is stored before the old one goes, so that no failure between them loses
  // the memo; then every other version of the origin on that day goes too.
  MemoSaveController::storeVersion(next, old);
  cleanupOrphanedMemos(origin, old->date, next->id);
  MemoSaveController::triggerSync();
  return next;
}

// Every memo on that day whose origin matches, other than keepId, is tombstoned and deleted;
// deletions are recorded for sync only while the mesh is connected.
void MarkdownEditorScreen::cleanupOrphanedMemos(const QString& origin, const DateTime& day, const QString& keepId) {
  const QList<MemoPtr> memos = BoxwellService::getMemosForDate(day);
  for (const MemoPtr& m : memos) {
    if (m->id == keepId) continue;
    const QString o = m->originId ? *m->originId : m->id;
    if (o != origin) continue;
    BoxwellService::addTombstone(m->id);
    BoxwellService::deleteMemo(m->id);
    if (meshConnected()) SyncService::recordDeletion(m->id);
  }
}

void MarkdownEditorScreen::autoSaveBeforeDispose() {
  // Same guards as save, plus no editor; a new document is never written here because it has no
  // memo.
  if (loading_ || !error_.isEmpty() || !editingMemo_ || fields_.readOnly || !editor_) return;
  QString title = EcmaText::trim(title_->text());
  // Unlike save, a blank title falls back to the first line of the memo's stored content rather
  // than the untitled text.
  if (title.isEmpty()) title = editingMemo_->content.section(QLatin1Char('\n'), 0, 0);
  try {
    if (MemoPtr saved = performSave(prependTitle(markdownText(), title), title)) {
      editingMemo_ = saved;
      if (fields_.onSaved) fields_.onSaved();
    }
  } catch (const std::exception& e) {
    reportUncaught("dispose save", e);
  }
}

void MarkdownEditorScreen::exportDocument() {
  // Export is allowed in read-only mode; it writes only to the chosen path and leaves the baseline
  // and the memo untouched.
  if (loading_ || !error_.isEmpty()) return;
  const AppLocalizations& t = AppLocalizations::of(this);
  QString title = EcmaText::trim(title_->text());
  if (title.isEmpty()) title = t.document();
  const QString fileText = prependTitle(markdownText(), title);
  const QString suggested = MarkdownMemoFile::exportFileName(title);
  QString path;
  if (exportDialog()) {
    path = exportDialog()(suggested);
  } else {
    path = QFileDialog::getSaveFileName(this, t.export_(), QDir(QDir::homePath()).filePath(suggested),
                                        QStringLiteral("Markdown (*.md)"));
  }
  // An empty path means the dialog was cancelled.
  if (path.isEmpty()) return;
  try {
    MarkdownMemoFile::write(path, fileText);
  } catch (const std::exception& e) {
    reportUncaught("export", e);
    MessageBar::show(this, t.saveFailed(QString::fromStdString(e.what())));
    return;
  }
  MessageBar::show(this, t.export_(), 1000);
}
