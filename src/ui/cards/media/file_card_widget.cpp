/*
 * Draws a file attachment row and decides how a tap opens the file. The constructor reads the size
 * text once into shownSize_; paintEvent lays out the icon, the name and that size itself and
 * leaves drawing to the SecuredLockRow child while veiled. A tap resolves the stored path, then
 * openFile sends .pdf and text files to the app's viewers and everything else to
 * openWithExternalApp. That one goes through askBeforeRunning when SystemFileOpener reports the
 * file would run, and askBeforeRunning uses the confirmRun static when a test has set one.
 */
#include "ui/cards/media/file_card_widget.h"

#include <QFileInfo>
#include <QFontMetrics>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <memory>

#include "ui/l10n/app_localizations.h"
#include "core/media/media_service.h"
#include "core/store/path_service.h"
#include "core/platform/system_file_opener.h"
#include "core/base/futures.h"
#include "ui/kit/app_theme.h"
#include "ui/kit/long_press_filter.h"
#include "ui/kit/icons/icons.h"
#include "ui/viewers/player_message.h"
#include "ui/kit/navigator.h"
#include "ui/viewers/pdf_viewer_screen.h"
#include "ui/cards/media/secured_lock_row.h"
#include "ui/viewers/text_viewer_screen.h"

namespace {

// The same padding is used for the layout margins, sizeHint and the content rect in paintEvent.
constexpr int kPadH = 12;
constexpr int kPadV = 8;

// Empty unless a test installs one; then askBeforeRunning returns its answer instead of showing a
// box.
FileCardWidget::ConfirmRun& confirmRun() {
  static FileCardWidget::ConfirmRun c;
  return c;
}

// The future is true only when the open-anyway button was clicked; Cancel, Escape or closing the
// box give false.
QFuture<bool> askBeforeRunning(QWidget* view, const QString& fileName) {
  if (confirmRun()) return confirmRun()(view, fileName);
  const AppLocalizations& l = AppLocalizations::of();
  auto* box = new QMessageBox(QMessageBox::Warning, l.openRunnableFileTitle(), l.openRunnableFileMessage(fileName),
                              QMessageBox::NoButton, view->window());
  box->setTextFormat(Qt::PlainText);
  // The box deletes itself when closed, so nothing else has to own it.
  box->setAttribute(Qt::WA_DeleteOnClose);
  QPushButton* open = box->addButton(l.openAnyway(), QMessageBox::AcceptRole);
  QPushButton* cancel = box->addButton(l.cancel(), QMessageBox::RejectRole);
  // Cancel is both default and escape, so Enter or Escape never runs the file.
  box->setDefaultButton(cancel);
  box->setEscapeButton(cancel);
  // The shared pointer keeps the promise alive inside the finished handler after this function
  // returns.
  auto promise = std::make_shared<QPromise<bool>>();
  promise->start();
  QObject::connect(box, &QMessageBox::finished, box, [box, open, promise] {
    promise->addResult(box->clickedButton() == open);
    promise->finish();
  });
  // open() shows the box window-modal and returns at once, so the answer comes only through the
  // future.
  box->open();
  return promise->future();
}

QFont sized(const QFont& base, int px) {
  QFont f = base;
  f.setPixelSize(px);
  return f;
}

// Turns resolveMedia's exception into an empty string, which callers treat as no file.
QString absoluteOrEmpty(const QString& stored) {
  try {
    return PathService::resolveMedia(MediaKind::file, stored);
  } catch (const std::exception&) {
    return {};
  }
}

}  // namespace

FileCardWidget::FileCardWidget(QString filePath, bool secured, bool revealed, QWidget* parent,
                               DelayScheduler* scheduler)
    : QWidget(parent), filePath_(std::move(filePath)), secured_(secured), revealed_(revealed) {
  setObjectName(QStringLiteral("fileCard"));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setCursor(Qt::PointingHandCursor);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(kPadH, kPadV, kPadH, kPadV);
  lockRow_ = new SecuredLockRow(this);
  layout->addWidget(lockRow_);
  lockRow_->setVisible(isVeiled());
  // Read once per card (each build of the list makes new cards), never while painting.
  shownSize_ = sizeText();

  press_ = new LongPressFilter(this, scheduler);
  // Veiled, a tap asks for a reveal through onSecuredTap; otherwise it opens the file.
  press_->onTap = [this](QPoint) {
    if (isVeiled()) {
      if (onSecuredTap) onSecuredTap();
    } else {
      tap();
    }
  };
  press_->onLongPress = [this](QPoint global) {
    if (onLongPressStart) onLongPressStart(global);
  };
}

void FileCardWidget::setVeil(bool secured, bool revealed) {
  secured_ = secured;
  revealed_ = revealed;
  lockRow_->setVisible(isVeiled());
  update();
}

// Splits on both slash kinds and strips one leading digit run with its underscore. Example:
// "dir\\42_notes.txt" gives "42_notes.txt", then "notes.txt"; "1_2_x" keeps "2_x"; a name with no
// such prefix stays as it is.
QString FileCardWidget::displayName(const QString& storedPath) {
  static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
  static const QRegularExpression prefix(QStringLiteral("^[0-9]+_"));
  QString name = storedPath.split(separators).last();
  const QRegularExpressionMatch m = prefix.match(name);
  if (m.hasMatch()) name.remove(0, m.capturedLength());
  return name;
}

// Empty when the path does not resolve, the file is missing or it is not a regular file;
// paintEvent then shows the name alone.
QString FileCardWidget::sizeText() const {
  const QString absolute = absoluteOrEmpty(filePath_);
  if (absolute.isEmpty()) return {};
  const QFileInfo info(absolute);
  if (!info.exists() || !info.isFile()) return {};
  return MediaService::formatFileSize(info.size());
}

// Veiled the content is a fixed 36; else the two text lines, but never under the 28 px icon. With
// lines of 17 and 15 px: max(28, 32) = 32, plus 16 of padding gives 48.
QSize FileCardWidget::sizeHint() const {
  const int name = QFontMetrics(sized(font(), 14)).height();
  const int size = QFontMetrics(sized(font(), 12)).height();
  const int content = isVeiled() ? 36 : std::max(28, name + size);
  return {240, content + 2 * kPadV};
}

QSize FileCardWidget::minimumSizeHint() const { return {120, sizeHint().height()}; }

// Invalidates the cached hint on each show, so the layout measures again with the widget's current
// font.
void FileCardWidget::showEvent(QShowEvent* e) {
  updateGeometry();
  QWidget::showEvent(e);
}

void FileCardWidget::paintEvent(QPaintEvent*) {
  const ThemeColors& t = AppTheme::current();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor fill = t.surfaceContainerHighest.isValid() ? t.surfaceContainerHighest : t.surface;
  const QColor border = t.outline.isValid() ? t.outline : t.onBackground;
  p.setPen(QPen(border, 1));
  p.setBrush(fill);
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
  if (isVeiled()) return;  // the lock row child draws the rest

  const QColor variant = t.onSurfaceVariant.isValid() ? t.onSurfaceVariant : t.onSurface;
  const QRect content = rect().adjusted(kPadH, kPadV, -kPadH, -kPadV);
  const QString extension = MediaService::getFileExtension(filePath_);
  // QRect::center rounds down on an even height because bottom() is top() + height() − 1; the half
  // pixel recentres it.
  const qreal cy = content.center().y() + 0.5;
  Icons::paint(p, Icons::forFileKind(MediaService::getFileIcon(extension)), QRectF(content.left(), cy - 14, 28, 28),
               variant);
  // The text column starts after the 28 px icon and a 12 px gap and ends before the 20 px mark and
  // an 8 px gap.
  const int textLeft = content.left() + 28 + 12;
  const int textRight = content.right() - 20 - 8;
  Icons::paint(p, Icons::Name::openInNew, QRectF(content.right() - 20 + 1, cy - 10, 20, 20), variant);

  const QFont nameFont = sized(font(), 14);
  const QFont sizeFont = sized(font(), 12);
  const QFontMetrics nfm(nameFont);
  const QFontMetrics sfm(sizeFont);
  const QString& size = shownSize_;
  // Without a size the block is the name line only, so the name is centred on its own.
  const int block = nfm.height() + (size.isEmpty() ? 0 : sfm.height());
  int y = qRound(cy - block / 2.0);
  const int width = std::max(0, textRight - textLeft);
  p.setFont(nameFont);
  p.setPen(t.onSurface);
  p.drawText(QRect(textLeft, y, width, nfm.height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
             nfm.elidedText(displayName(), Qt::ElideRight, width));
  if (!size.isEmpty()) {
    y += nfm.height();
    p.setFont(sizeFont);
    p.setPen(variant);
    p.drawText(QRect(textLeft, y, width, sfm.height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, size);
  }
}

// An empty result means the stored path did not resolve; the message carries the stored path.
void FileCardWidget::tap() {
  const QString absolute = absoluteOrEmpty(filePath_);
  if (absolute.isEmpty()) {
    PlayerMessage::show(this, AppLocalizations::of().cannotOpenFile(QStringLiteral("Path escapes app directory: ") +
                                                                 filePath_));
    return;
  }
  openFile(absolute, MediaService::getFileExtension(filePath_));
}

// Extensions are compared with their dot. PDF and text files prefer the side panel, then a pushed
// page; with neither callback nor navigator nothing happens.
void FileCardWidget::openFile(const QString& absolutePath, const QString& extension) {
  if (extension == QLatin1String(".pdf")) {
    if (onOpenMedia) {
      onOpenMedia(SidePanelContent::pdf(absolutePath));
    } else if (Navigator* nav = Navigator::of(this)) {
      nav->push(new PdfViewerScreen(absolutePath));
    }
    return;
  }
  if (MediaService::isTextFile(extension)) {
    if (onOpenMedia) {
      onOpenMedia(SidePanelContent::text(absolutePath));
    } else if (Navigator* nav = Navigator::of(this)) {
      nav->push(new TextViewerScreen(absolutePath));
    }
    return;
  }
  openWithExternalApp(absolutePath);
}

void FileCardWidget::openWithExternalApp(const QString& absolutePath) {
  // The launch may run after the dialog has closed; self lets it skip the message when the card is
  // gone by then.
  QPointer<FileCardWidget> self(this);
  auto launch = [self, absolutePath] {
    const SystemFileOpener::Result result = SystemFileOpener::open(absolutePath);
    if (!result.opened && self) PlayerMessage::show(self, AppLocalizations::of().cannotOpenFile(result.message));
  };
  // A file that would not run opens at once without asking.
  if (!SystemFileOpener::wouldExecute(absolutePath)) {
    launch();
    return;
  }
  // The answer arrives in this widget's context; the launch needs both a live card and a yes.
  askBeforeRunning(this, displayName()).then(this, [self, launch](bool go) {
    if (self && go) launch();
  });
}

void FileCardWidget::setConfirmRunForTest(ConfirmRun confirm) { confirmRun() = std::move(confirm); }
