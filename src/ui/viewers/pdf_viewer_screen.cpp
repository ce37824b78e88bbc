/*
 * Shows a PDF in a multi-page, fit-to-width view under a title bar with close and download
 * controls. Opening waits one event-loop turn after construction. openDocument resolves the path
 * and loads it into a fresh QPdfDocument and view. When the password is wrong, it opens a
 * PdfPasswordDialog. A non-empty answer is kept in pending_ and handed to the next openDocument.
 * Cancel or an empty answer sets cancelled_ and closes the viewer on a later turn. documentOpened
 * is emitted after every attempt, failed ones included.
 */
#include "ui/viewers/pdf_viewer_screen.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPdfDocument>
#include <QPdfView>
#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/store/path_service.h"
#include "ui/kit/app_theme.h"
#include "ui/kit/navigator.h"
#include "ui/viewers/media_download.h"
#include "ui/viewers/pdf_password_dialog.h"
#include "ui/viewers/player_message.h"
#include "ui/viewers/viewer_chrome.h"

PdfViewerScreen::PdfViewerScreen(QString filePath, std::function<void()> onClose, QWidget* parent)
    : QWidget(parent), filePath_(std::move(filePath)), onClose_(std::move(onClose)) {
  setObjectName(QStringLiteral("pdfViewer"));
  const ThemeColors& c = AppTheme::current();
  setAutoFillBackground(true);
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);
  auto* bar = new QWidget(this);
  bar->setObjectName(QStringLiteral("titleBar"));
  bar->setAutoFillBackground(true);
  QPalette barPal = bar->palette();
  barPal.setColor(QPalette::Window, c.surface);
  bar->setPalette(barPal);
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(4, 4, 4, 4);
  // In the side panel a cross closes it; as a page of its own the back arrow pops it.
  QToolButton* close = ViewerChrome::iconButton(bar, QStringLiteral("close"),
                                                onClose_ ? Icons::Name::close : Icons::Name::back, c.onSurface);
  connect(close, &QToolButton::clicked, this, &PdfViewerScreen::closeViewer);
  row->addWidget(close);
  title_ = new QLabel(displayName(), bar);
  title_->setObjectName(QStringLiteral("title"));
  title_->setTextFormat(Qt::PlainText);
  QFont f = title_->font();
  f.setPixelSize(16);
  title_->setFont(f);
  row->addWidget(title_, 1);
  row->addWidget(ViewerChrome::downloadMenuButton(bar, c.onSurface, [this] { downloadFile(); }));
  root->addWidget(bar);
  body_ = new QVBoxLayout();
  body_->setContentsMargins(0, 0, 0, 0);
  root->addLayout(body_, 1);

  // The deferred lambda checks self before it calls openDocument, so a screen deleted before the
  // timer fires is never touched.
  QPointer<PdfViewerScreen> self(this);
  // The view opens once the screen is up, so that a password prompt has a window to sit on.
  QTimer::singleShot(0, this, [self] {
    if (self) self->openDocument();
  });
}

PdfViewerScreen::~PdfViewerScreen() {
  // Overwrites any password not yet used before its buffer is released.
  pending_.fill(QChar(0));
  pending_.clear();
  // The prompt's parent is the window, not this screen, so without this delete it would outlive
  // the screen.
  if (dialog_) delete dialog_.data();
}

QString PdfViewerScreen::displayName() const { return ViewerChrome::displayName(filePath_); }

void PdfViewerScreen::closeViewer() {
  // closed_ keeps a second click or a queued close from calling onClose_ or popping the page
  // twice.
  if (closed_) return;
  closed_ = true;
  if (onClose_) {
    onClose_();
    return;
  }
  if (Navigator* nav = Navigator::of(this)) nav->popPage(this);
}

void PdfViewerScreen::openDocument() {
  if (cancelled_) return;
  // Each attempt is a new view over the file (a new key); the old one goes.
  ++viewKey_;
  // Each attempt puts a new view into body_. The previous view and document are only scheduled for
  // deletion.
  if (view_) view_->deleteLater();
  if (document_) document_->deleteLater();
  document_ = new QPdfDocument(this);
  view_ = new QPdfView(this);
  view_->setObjectName(QStringLiteral("pdfView"));
  view_->setPageMode(QPdfView::PageMode::MultiPage);
  view_->setZoomMode(QPdfView::ZoomMode::FitToWidth);
  body_->addWidget(view_);

  QString path;
  try {
    path = PathService::resolveMedia(MediaKind::file, filePath_);
  } catch (const std::exception& e) {
    // A file the view cannot open is shown as the view shows such files: empty.
    qDebug().noquote() << "[PdfViewerScreen] open error:" << e.what();
    emit documentOpened();
    return;
  }
  // The pending password is used for exactly one load and then zero-filled, so a wrong answer is
  // not silently tried again.
  if (!pending_.isEmpty()) {
    document_->setPassword(pending_);
    pending_.fill(QChar(0));
    pending_.clear();
  }
  const QPdfDocument::Error error = document_->load(path);
  // Only an incorrect password leaves the view empty and asks. Any other load result falls through
  // and the document is set on the view.
  if (error == QPdfDocument::Error::IncorrectPassword) {
    emit documentOpened();
    askPassword();
    return;
  }
  view_->setDocument(document_);
  emit documentOpened();
}

void PdfViewerScreen::askPassword() {
  // Only one prompt at a time: a further incorrect-password result while a prompt is open does
  // nothing.
  if (dialog_) return;
  dialog_ = new PdfPasswordDialog(window());
  dialog_->setAttribute(Qt::WA_DeleteOnClose);
  // The dialog deletes itself when closed, which nulls the QPointer dialog_. finished carries
  // accept, reject and Escape alike into passwordAnswered.
  connect(dialog_, &QDialog::finished, this, [this](int result) { passwordAnswered(result == QDialog::Accepted); });
  // open() shows the dialog window-modal without blocking, so askPassword returns at once.
  dialog_->open();
  dialog_->field()->setFocus();
}

void PdfViewerScreen::passwordAnswered(bool accepted) {
  // The dialog still exists inside finished, so its text can be read here. dialog_ is then cleared
  // so that a later askPassword can open a new prompt.
  QString answer = accepted && dialog_ ? dialog_->password() : QString();
  dialog_ = nullptr;
  if (!answer.isEmpty()) {
    pending_ = answer;
    answer.fill(QChar(0));
    QPointer<PdfViewerScreen> self(this);
    // The retry runs on a later event-loop turn rather than inside the dialog's finished signal.
    QTimer::singleShot(0, this, [self] {
      if (self) self->openDocument();
    });
    return;
  }
  // Cancel, or an empty answer: the view goes and the viewer closes after this frame.
  cancelled_ = true;
  if (view_) {
    view_->deleteLater();
    view_ = nullptr;
  }
  QPointer<PdfViewerScreen> self(this);
  QTimer::singleShot(0, this, [self] {
    if (self) self->closeViewer();
  });
}

void PdfViewerScreen::downloadFile() {
  // When the path cannot be resolved, an empty source is handed to the download helper.
  const QString source = PathService::tryResolveMedia(MediaKind::file, filePath_).value_or(QString());
  MediaDownload::saveAskingName(this, QStringLiteral("doc"), source, MediaDownload::Messages::card);
}
