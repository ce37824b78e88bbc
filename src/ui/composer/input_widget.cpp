/*
 * Builds and runs the memo composer: an attach menu row, a URL chip row, and a rounded frame
 * holding the edit and quote banners, the text box, the attachment strip and the "+" button. The
 * controller and listeners hold the text, secured ranges, chips and link cards, while attachments_
 * and fields_ hold the rest. Handlers change that state and then call refresh(), which redraws
 * everything from it. Saving goes through passwordGate and MemoSaveController, clears the state
 * and then calls the owner's callbacks in fields_. Height changes animate through sizeHint and
 * heightForWidth, and a relayout caused by mouse focus waits for the button release.
 */
#include "ui/composer/input_widget.h"

#include <QApplication>
#include <QDebug>
#include <QDragEnterEvent>
#include <QFocusEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QTextLayout>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QTimer>
#include <QVariantAnimation>

#include "core/base/clock.h"
#include "core/composer/composer_text_listeners.h"
#include "core/composer/secure_text_editing_controller.h"
#include "ui/kit/elided_label.h"
#include "ui/l10n/app_localizations.h"
#include "ui/markdown_editor/markdown_editor_screen.h"
#include "core/platform/clipboard_service.h"
#include "core/diagnostics/crash_report_service.h"
#include "core/google/google_calendar_service.h"
#include "core/media/media_service.h"
#include "core/security/security_service.h"
#include "core/google/windows_google_auth_service.h"
#include "core/base/futures.h"
#include "ui/kit/app_theme.h"
#include "ui/composer/attachment_strip.h"
#include "ui/kit/icons/icons.h"
#include "ui/dialogs/composer_password_dialog.h"
#include "ui/composer/composer_text_box.h"
#include "ui/event_dialog/calendar_event_dialog.h"
#include "ui/kit/delay_scheduler.h"
#include "ui/kit/message_bar.h"
#include "ui/kit/navigator.h"
#include "ui/composer/url_chip_row.h"

namespace {

// Shared by the frame and the drop overlay, so the overlay's tint covers exactly the frame's
// shape.
constexpr int kCornerRadius = 24;
constexpr int kMenuButtonSize = 48;
constexpr int kMenuIconSize = 30;
constexpr int kQuoteLines = 3;

// The composer's rounded frame: 1 pixel in the text colour, 2 while the text box has the focus.
class ComposerFrame : public QFrame {
 public:
  explicit ComposerFrame(QWidget* parent) : QFrame(parent) { setObjectName(QStringLiteral("composerFrame")); }
  void setFocused(bool focused) {
    // Repaints only when the state really changes.
    if (focused_ == focused) return;
    focused_ = focused;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal w = focused_ ? 2.0 : 1.0;
    p.setPen(QPen(AppTheme::current().onSurface, w));
    p.setBrush(AppTheme::current().surface);
    // The rectangle is inset by half the pen width so the whole stroke stays inside the widget; at
    // width 2, 1 px on each side.
    p.drawRoundedRect(QRectF(rect()).adjusted(w / 2, w / 2, -w / 2, -w / 2), kCornerRadius, kCornerRadius);
  }

 private:
  bool focused_ = false;
};

// The layer over the composer while files are dragged over it.
class DropOverlay : public QWidget {
 public:
  explicit DropOverlay(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("dropOverlay"));
    // Clicks pass through the overlay to the widgets under it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  void setText(const QString& text) {
    text_ = text;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = AppTheme::current().primary;
    fill.setAlphaF(0.15);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
    p.fillPath(path, fill);
    const QPixmap icon = Icons::pixmap(Icons::Name::download, AppTheme::current().primary, 32, devicePixelRatioF());
    // A 32 px icon, a 4 px gap and one text line are centred as one block; the text starts at top
    // + 36, just under the icon.
    const int total = 32 + 4 + fontMetrics().height();
    const int top = (height() - total) / 2;
    p.drawPixmap((width() - 32) / 2, top, icon);
    p.setPen(AppTheme::current().primary);
    p.drawText(QRect(0, top + 36, width(), fontMetrics().height()), Qt::AlignHCenter, text_);
  }

 private:
  QString text_;
};

// Created without an icon; applyColors gives it the theme's close icon.
QToolButton* closeMark(QWidget* parent, const QString& name) {
  auto* b = new QToolButton(parent);
  b->setObjectName(name);
  b->setAutoRaise(true);
  b->setIconSize(QSize(16, 16));
  b->setCursor(Qt::PointingHandCursor);
  return b;
}

// Tells once when the last mouse button anywhere in the application goes up.
class ReleaseWatcher : public QObject {
 public:
  ReleaseWatcher(QObject* parent, std::function<void()> released) : QObject(parent), released_(std::move(released)) {
    // An application-wide filter sees every release before its target widget does.
    qApp->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (released_ && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->buttons() == Qt::NoButton) {
      // The callback is moved out and cleared before it runs, so it fires once even if it
      // re-enters. Returning false lets the release reach its widget.
      auto released = std::move(released_);
      released_ = nullptr;
      released();
    }
    return false;
  }

 private:
  std::function<void()> released_;
};

// Keeps local files only; other URLs are dropped. Null data or data without URLs gives an empty
// list.
QStringList localPaths(const QMimeData* mime) {
  QStringList out;
  if (!mime || !mime->hasUrls()) return out;
  for (const QUrl& url : mime->urls()) {
    if (url.isLocalFile()) out.append(url.toLocalFile());
  }
  return out;
}

}  // namespace

InputWidget::InputWidget(QWidget* parent, ViewEnv env) : QWidget(parent), env_(std::move(env)) {
  setObjectName(QStringLiteral("composer"));
  setAcceptDrops(true);
  controller_ = new SecureTextEditingController(this);
  // Listeners first: they run inside every change of the controller, before the view redraws.
  listeners_ = new ComposerTextListeners(controller_, this);
  build();
  connect(listeners_, &ComposerTextListeners::urlChipsChanged, this, [this] { refresh(); });
  connect(listeners_, &ComposerTextListeners::linkCardUrlsChanged, this, [this] { refresh(); });
  connect(controller_, &SecureTextEditingController::changed, this, [this] {
    // Only the empty/non-empty switch changes the layout.
    const bool collapsed = isCollapsed();
    // composerButton_ is in textRow_ only while collapsed (see refresh), so this compares the
    // layout shown with the state now; more typing in a field that already has text does not
    // relayout.
    if (collapsed != (textRow_->indexOf(composerButton_) >= 0)) refresh();
  });
  retranslate();
  refresh();
}

InputWidget::~InputWidget() = default;

void InputWidget::build() {
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(8, 6, 8, 8);
  root->setSpacing(4);

  // 1. The attach menu.
  auto* menuScroll = new QScrollArea(this);
  menuScroll->setObjectName(QStringLiteral("menuRow"));
  menuScroll->setFixedHeight(kMenuRowHeight);
  menuScroll->setFrameShape(QFrame::NoFrame);
  menuScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  menuScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  menuScroll->setWidgetResizable(true);
  auto* menuContent = new QWidget(menuScroll);
  auto* menuLayout = new QHBoxLayout(menuContent);
  menuLayout->setContentsMargins(4, 0, 4, 0);
  menuLayout->setSpacing(16);
  // Object name, icon and action for each entry. Their order must match the labels in retranslate:
  // file, markdown, schedule.
  struct Entry {
    const char* name;
    Icons::Name icon;
    void (InputWidget::*action)();
  };
  const Entry entries[] = {
      {"menuFile", Icons::Name::attach, &InputWidget::pickAnyFiles},
      {"menuMarkdown", Icons::Name::article, &InputWidget::openMarkdownEditor},
      {"menuSchedule", Icons::Name::event, &InputWidget::showCalendarEventDialog},
  };
  for (const Entry& e : entries) {
    auto* cell = new QWidget(menuContent);
    auto* cl = new QVBoxLayout(cell);
    cl->setContentsMargins(0, 2, 0, 0);
    cl->setSpacing(2);
    auto* b = new QToolButton(cell);
    b->setObjectName(QString::fromLatin1(e.name));
    b->setFixedSize(kMenuButtonSize, kMenuButtonSize);
    b->setIconSize(QSize(kMenuIconSize, kMenuIconSize));
    b->setCursor(Qt::PointingHandCursor);
    const auto action = e.action;
    connect(b, &QToolButton::clicked, this, [this, action] {
      // A tap closes the menu first, then runs its action.
      isMenuOpen_ = false;
      refresh();
      (this->*action)();
    });
    auto* label = new QLabel(cell);
    label->setAlignment(Qt::AlignHCenter);
    QFont lf = label->font();
    lf.setPixelSize(11);
    label->setFont(lf);
    cl->addWidget(b, 0, Qt::AlignHCenter);
    cl->addWidget(label, 0, Qt::AlignHCenter);
    menuLayout->addWidget(cell);
    // Three parallel lists: applyColors and retranslate reach a button, its icon and its label by
    // the same index.
    menuButtons_.append(b);
    menuIcons_.append(e.icon);
    menuLabels_.append(label);
  }
  menuLayout->addStretch(1);
  menuScroll->setWidget(menuContent);
  menuRow_ = menuScroll;
  root->addWidget(menuRow_);

  // 2. URL chips.
  chipRow_ = new UrlChipRow(this);
  connect(chipRow_, &UrlChipRow::chipTapped, this, &InputWidget::convertUrlToLinkCard);
  connect(chipRow_, &UrlChipRow::chipDismissed, this, &InputWidget::dismissUrlChip);
  root->addWidget(chipRow_);

  // 3. The framed box.
  auto* frame = new ComposerFrame(this);
  frame_ = frame;
  auto* fl = new QVBoxLayout(frame_);
  fl->setContentsMargins(14, 8, 10, 8);
  fl->setSpacing(4);

  editBanner_ = new QWidget(frame_);
  editBanner_->setObjectName(QStringLiteral("editBanner"));
  auto* el = new QHBoxLayout(editBanner_);
  el->setContentsMargins(0, 0, 0, 0);
  editIcon_ = new QLabel(editBanner_);
  editLabel_ = new QLabel(editBanner_);
  auto* editClose = closeMark(editBanner_, QStringLiteral("editClose"));
  editClose_ = editClose;
  connect(editClose, &QToolButton::clicked, this, [this] {
    clearInputState();
    // Copied because the callback may hand this composer new fields and replace fields_ during the
    // call.
    const auto cancelled = fields_.onEditCancelled;
    if (cancelled) cancelled();
  });
  el->addWidget(editIcon_);
  el->addWidget(editLabel_, 1);
  el->addWidget(editClose);
  fl->addWidget(editBanner_);

  quoteBanner_ = new QWidget(frame_);
  quoteBanner_->setObjectName(QStringLiteral("quoteBanner"));
  auto* ql = new QHBoxLayout(quoteBanner_);
  ql->setContentsMargins(0, 0, 0, 0);
  quoteBar_ = new QFrame(quoteBanner_);
  quoteBar_->setFixedWidth(3);
  quoteBar_->setAutoFillBackground(true);
  quotePreview_ = new ElidedLabel(quoteBanner_);
  quotePreview_->setObjectName(QStringLiteral("quotePreview"));
  quotePreview_->setMaxLines(kQuoteLines);
  quotePreview_->setSizePolicy(QSizePolicy::Expanding, quotePreview_->sizePolicy().verticalPolicy());
  auto* quoteClose = closeMark(quoteBanner_, QStringLiteral("quoteClose"));
  quoteClose_ = quoteClose;
  connect(quoteClose, &QToolButton::clicked, this, [this] {
    // Closing only tells the owner; the banner goes away when the owner hands fields without the
    // quote.
    const auto cancelled = fields_.onQuoteCancelled;
    if (cancelled) cancelled();
  });
  ql->addWidget(quoteBar_);
  ql->addWidget(quotePreview_, 1);
  ql->addWidget(quoteClose, 0, Qt::AlignTop);
  fl->addWidget(quoteBanner_);

  textRow_ = new QHBoxLayout();
  textRow_->setContentsMargins(0, 0, 0, 0);
  textBox_ = new ComposerTextBox(controller_, frame_);
  // Focus is watched on the box itself. Drag events reach the viewport of a scroll area, so the
  // drop handling filters there.
  textBox_->installEventFilter(this);
  textBox_->viewport()->installEventFilter(this);
  textBox_->setAcceptDrops(true);
  connect(textBox_, &ComposerTextBox::submitRequested, this, &InputWidget::saveMemo);
  connect(textBox_, &ComposerTextBox::newlineRequested, this, &InputWidget::insertNewline);
  connect(textBox_, &ComposerTextBox::pasteRequested, this, &InputWidget::handleClipboardPaste);
  connect(textBox_, &ComposerTextBox::imageInserted, this, &InputWidget::handleContentInserted);
  connect(textBox_, &ComposerTextBox::secureRequested, this,
          [this](TextRange selection) { listeners_->secureSelection(selection); });
  connect(textBox_, &ComposerTextBox::caretTapped, this, [this](qsizetype caret) {
    // A tap redraws only when it actually removed a secured range.
    if (listeners_->unsecureAt(caret)) refresh();
  });
  textRow_->addWidget(textBox_, 1);
  fl->addLayout(textRow_, 1);

  strip_ = new AttachmentStrip(frame_);
  connect(strip_, &AttachmentStrip::removeMediaRequested, this, &InputWidget::removeMedia);
  connect(strip_, &AttachmentStrip::securedToggleRequested, this, &InputWidget::toggleMediaSecured);
  connect(strip_, &AttachmentStrip::removeLinkCardRequested, this, &InputWidget::removeLinkCard);
  fl->addWidget(strip_);

  buttonRow_ = new QHBoxLayout();
  buttonRow_->setContentsMargins(0, 0, 0, 0);
  buttonRow_->addStretch(1);
  fl->addLayout(buttonRow_);

  // Added to no layout here: refresh puts it in textRow_ or buttonRow_.
  composerButton_ = new QToolButton(frame_);
  composerButton_->setObjectName(QStringLiteral("composerButton"));
  composerButton_->setFixedSize(32, 32);
  composerButton_->setIconSize(QSize(20, 20));
  composerButton_->setAutoRaise(true);
  composerButton_->setCursor(Qt::PointingHandCursor);
  connect(composerButton_, &QToolButton::clicked, this, &InputWidget::toggleMenu);

  root->addWidget(frame_, 1);

  // A child of the whole composer, sized and raised over everything in refresh and resizeEvent.
  auto* overlay = new DropOverlay(this);
  dropOverlay_ = overlay;
  dropOverlay_->hide();
  applyColors();
}

// Everything the composer draws in theme colours outside its own paint events; run again on every
// theme change so that nothing keeps the old colours.
void InputWidget::applyColors() {
  const ThemeColors& c = AppTheme::current();
  QColor bg = c.onSurface;
  bg.setAlphaF(0.08);
  for (qsizetype i = 0; i < menuButtons_.size(); ++i) {
    menuButtons_[i]->setIcon(Icons::icon(menuIcons_[i], c.onSurface, kMenuIconSize));
    // Half the button size as radius makes each 48 px button a circle with an 8% tint of the text
    // colour.
    menuButtons_[i]->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: none; border-radius: %2px; }")
                                       .arg(bg.name(QColor::HexArgb))
                                       .arg(kMenuButtonSize / 2));
  }
  editIcon_->setPixmap(Icons::pixmap(Icons::Name::edit, c.onSurfaceVariant, 16, devicePixelRatioF()));
  for (QToolButton* close : {editClose_, quoteClose_}) {
    close->setIcon(Icons::icon(Icons::Name::close, c.onSurfaceVariant, 16));
  }
  QPalette bar = quoteBar_->palette();
  bar.setColor(QPalette::Window, c.onSurfaceVariant);
  quoteBar_->setPalette(bar);
  quotePreview_->setColor(c.onSurfaceVariant);
}

bool InputWidget::isCollapsed() const {
  // Collapsed only with no focus, a closed menu, nothing attached or quoted, no edit in progress
  // and no text.
  return !hasFocus_ && !isMenuOpen_ && attachments_.isEmpty() && listeners_->linkCardUrls().isEmpty() &&
         !fields_.quotedMemo && !fields_.editingMemo && controller_->text().isEmpty();
}

MemoDraft InputWidget::draft() const {
  MemoDraft d;
  d.text = controller_->text();
  d.securedRanges = controller_->securedRanges();
  d.imagePaths = attachments_.imagePaths;
  d.videoPaths = attachments_.videoPaths;
  d.audioPaths = attachments_.audioPaths;
  d.filePaths = attachments_.filePaths;
  d.securedMediaKeys = attachments_.securedMediaKeys;
  // Everything is read fresh from the controller, the attachments and the listeners, so the draft
  // matches what is shown at the time of the call.
  d.linkCardUrls = listeners_->linkCardUrls();
  return d;
}

QString InputWidget::messageText() const {
  const MessageBar* bar = MessageBar::current(this);
  return bar && bar->isVisible() ? bar->text() : QString();
}

void InputWidget::setFields(Fields fields) {
  const MemoPtr previousEditing = fields_.editingMemo;
  fields_ = std::move(fields);
  if (!fields_.menuAllowed && isMenuOpen_) isMenuOpen_ = false;
  // Only a new memo, or one with a different id, is loaded; the same edit handed again leaves the
  // text alone.
  if (fields_.editingMemo && (!previousEditing || previousEditing->id != fields_.editingMemo->id)) {
    applyEditingMemo(fields_.editingMemo);
  } else if (!fields_.editingMemo && previousEditing) {
    // Edit mode ended: the text is cleared unless abandonEditLoad asked to keep what the composer
    // held.
    if (keepDraftOnEditEnd_) {
      keepDraftOnEditEnd_ = false;
    } else {
      clearInputState();
    }
  }
  refresh();
}

// --- Redraw -------------------------------------------------------------------------------------

void InputWidget::refresh() {
  const bool collapsed = isCollapsed();
  menuRow_->setVisible(isMenuOpen_);
  chipRow_->setUrls(listeners_->urlChips());
  chipRow_->setVisible(!listeners_->urlChips().isEmpty());

  editBanner_->setVisible(fields_.editingMemo != nullptr);
  // The quote banner is hidden while editing, even when a quote is set.
  const bool quoteShown = fields_.quotedMemo.has_value() && !fields_.editingMemo;
  quoteBanner_->setVisible(quoteShown);
  const QString preview = fields_.quotedMemo ? fields_.quotedMemo->preview : QString();
  quotePreview_->setText(preview);

  const bool hasStrip = !attachments_.isEmpty() || !listeners_->linkCardUrls().isEmpty();
  strip_->setContent(attachments_, listeners_->linkCardUrls());
  strip_->setVisible(!collapsed && hasStrip);

  // Collapsed: the button sits right of the text; expanded: under the strip, at the left.
  textRow_->removeWidget(composerButton_);
  buttonRow_->removeWidget(composerButton_);
  if (collapsed) {
    textRow_->addWidget(composerButton_, 0, Qt::AlignBottom);
  } else {
    buttonRow_->insertWidget(0, composerButton_);
  }
  composerButton_->setIcon(Icons::icon(isMenuOpen_ ? Icons::Name::close : Icons::Name::plus,
                                               AppTheme::current().onSurface, 20));
  composerButton_->setEnabled(true);
  static_cast<ComposerFrame*>(frame_)->setFocused(hasFocus_);
  dropOverlay_->setVisible(isDragging_);
  if (isDragging_) {
    dropOverlay_->setGeometry(rect());
    // Raised so the overlay lies above the frame, which was added after it.
    dropOverlay_->raise();
  }
  updateGeometry();
}

void InputWidget::retranslate() {
  const AppLocalizations& t = AppLocalizations::of(this);
  textBox_->setPlaceholderText(t.writeAMemo());
  editLabel_->setText(t.editing());
  const QString labels[] = {t.file(), t.markdown(), t.schedule()};
  for (int i = 0; i < menuLabels_.size(); ++i) {
    // Assumes as many labels as menu entries, in the same order.
    menuLabels_[i]->setText(labels[i]);
    menuButtons_[i]->setToolTip(labels[i]);
  }
  static_cast<DropOverlay*>(dropOverlay_)->setText(t.dropFilesHere());
}

void InputWidget::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LanguageChange) retranslate();
  if (event->type() == QEvent::PaletteChange) {
    // Recolours the widgets that got theme colours outside paint events; refresh redraws the "+"
    // icon and update repaints the frame.
    applyColors();
    refresh();
    update();
  }
}

// --- Height animation ---------------------------------------------------------------------------

bool InputWidget::isResizing() const {
  return sizeAnimation_ && sizeAnimation_->state() == QAbstractAnimation::Running;
}

QSize InputWidget::sizeHint() const {
  QSize hint = QWidget::sizeHint();
  // While running, the hint reports the animated height, so the layout grows or shrinks step by
  // step.
  if (isResizing()) hint.setHeight(sizeAnimation_->currentValue().toInt());
  return hint;
}

int InputWidget::heightForWidth(int width) const {
  if (isResizing()) return sizeAnimation_->currentValue().toInt();
  return QWidget::heightForWidth(width);
}

bool InputWidget::event(QEvent* event) {
  // The layout has taken in its content's change before this runs.
  const bool handled = QWidget::event(event);
  if (event->type() == QEvent::LayoutRequest) followContentHeight();
  return handled;
}

void InputWidget::followContentHeight() {
  // Measured with QWidget's own functions, not the overrides, so the animated value never feeds
  // back as the target.
  const int content = hasHeightForWidth() && width() > 0 ? QWidget::heightForWidth(width()) : QWidget::sizeHint().height();
  if (content < 0) return;
  if (contentHeight_ < 0 || !isVisible()) {
    // Nothing to animate from: the first layout, or a composer not on screen.
    contentHeight_ = content;
    return;
  }
  if (content == contentHeight_) return;
  contentHeight_ = content;
  // A running animation continues from its current value: if it is at 140 on its way from 120 to
  // 200 and the content becomes 100, it goes from 140 to 100 without a jump.
  const int from = isResizing() ? sizeAnimation_->currentValue().toInt() : height();
  if (!sizeAnimation_) {
    // Made once on first need and reused; valueChanged and finished make the layout read the hint
    // again.
    sizeAnimation_ = new QVariantAnimation(this);
    sizeAnimation_->setDuration(kSizeAnimationMs);
    sizeAnimation_->setEasingCurve(QEasingCurve::InOutCubic);
    connect(sizeAnimation_, &QVariantAnimation::valueChanged, this, [this] { updateGeometry(); });
    connect(sizeAnimation_, &QVariantAnimation::finished, this, [this] { updateGeometry(); });
  }
  sizeAnimation_->stop();
  // Already at the target: no animation, only a new hint.
  if (from == content) {
    updateGeometry();
    return;
  }
  sizeAnimation_->setStartValue(from);
  sizeAnimation_->setEndValue(content);
  sizeAnimation_->start();
  updateGeometry();
}

void InputWidget::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  dropOverlay_->setGeometry(rect());
}

// Focus moves on a mouse press, before the press reaches its widget. Laid out again at once, the
// composer would move what the pointer is pressing ("+" jumps between the text row and the button
// row, the list above changes height) and the release would land elsewhere: the new layout waits
// until the button is up and the release has been handled.
void InputWidget::refreshAfterRelease() {
  // One wait at a time; a second focus change during it shares the pending relayout.
  if (releaseWatcher_) return;
  releaseWatcher_ = new ReleaseWatcher(this, [this] {
    // After the release has reached its widget (a click has fired).
    QTimer::singleShot(0, this, [this] { finishWaitingForRelease(); });
  });
  // Should the release never come here (another program took the pointer), lay out anyway.
  QTimer::singleShot(kReleaseWaitMs, this, [this] { finishWaitingForRelease(); });
}

void InputWidget::finishWaitingForRelease() {
  if (!releaseWatcher_) return;
  releaseWatcher_->deleteLater();
  releaseWatcher_ = nullptr;
  refresh();
}

bool InputWidget::eventFilter(QObject* watched, QEvent* event) {
  if (watched == textBox_) {
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
      const bool focused = event->type() == QEvent::FocusIn;
      if (focused != hasFocus_) {
        hasFocus_ = focused;
        // Only a real change redraws, and a focus change made by the mouse waits for the release.
        if (static_cast<QFocusEvent*>(event)->reason() == Qt::MouseFocusReason) {
          refreshAfterRelease();
        } else {
          refresh();
        }
      }
    }
  } else if (watched == textBox_->viewport()) {
    // Files dragged over the text box are the composer's, not text to insert.
    switch (event->type()) {
      case QEvent::DragEnter: {
        auto* e = static_cast<QDragEnterEvent*>(event);
        // Only drags carrying local files are taken here; other drags, such as text, go on to the
        // text box.
        if (!localPaths(e->mimeData()).isEmpty()) {
          // This widget's own handler accepts the drag and shows the overlay.
          dragEnterEvent(e);
          return true;
        }
        break;
      }
      case QEvent::DragMove: {
        auto* e = static_cast<QDragMoveEvent*>(event);
        if (!localPaths(e->mimeData()).isEmpty()) {
          e->acceptProposedAction();
          return true;
        }
        break;
      }
      case QEvent::Drop: {
        auto* e = static_cast<QDropEvent*>(event);
        if (!localPaths(e->mimeData()).isEmpty()) {
          dropEvent(e);
          return true;
        }
        break;
      }
      case QEvent::DragLeave:
        // Not consumed: the text box still gets the leave as well.
        if (isDragging_) setDragging(false);
        break;
      default:
        break;
    }
  }
  return QWidget::eventFilter(watched, event);
}

// --- Saving -------------------------------------------------------------------------------------

void InputWidget::passwordGate(bool needed, std::function<void(bool)> then) {
  if (needed && SecurityService::isChangingPassword()) {
    // Secured text sealed now would be under the key that the change is replacing.
    QPointer<InputWidget> self(this);
    // The whole gate runs again once no password change is in progress; the QPointer drops the
    // answer if the composer is gone.
    SecurityService::whenNoPasswordChange().then(this, [self, then = std::move(then)](QFuture<void>) mutable {
      if (self) self->passwordGate(true, std::move(then));
    });
    return;
  }
  if (!needed || SecurityService::isUnlocked()) {
    then(true);
    return;
  }
  const SecurityState state = SecurityService::state();
  // Only the virgin and recovery states ask for a password; any other locked state proceeds with
  // true.
  if (state != SecurityState::virgin && state != SecurityState::recovery) {
    then(true);
    return;
  }
  // The dialog answers through then, true to go on and false for a refusal.
  ComposerPasswordDialog::ask(this, state == SecurityState::recovery, std::move(then));
}

void InputWidget::saveMemo() {
  // One save at a time: a second Enter while the first waits for the password stores nothing.
  if (saving_) return;
  const MemoDraft d = draft();
  if (MemoSaveController::isEmpty(d)) return;
  saving_ = true;
  QPointer<InputWidget> self(this);
  // A refusal clears saving_ here; on success finishSave clears it.
  passwordGate(MemoSaveController::needsPassword(d), [self](bool ok) {
    if (!self) return;
    if (!ok) {
      self->saving_ = false;
      return;
    }
    self->finishSave();
  });
}

void InputWidget::finishSave() {
  // Read again after the gate, so text typed while the password dialog waited is saved as well.
  const MemoDraft d = draft();
  const MemoPtr editing = fields_.editingMemo;
  MemoPtr memo;
  try {
    memo = MemoSaveController::buildMemo(d, fields_.selectedDate, fields_.quotedMemo, editing, Clock::now(),
                                         MemoSaveController::newId());
    MemoSaveController::storeVersion(memo, editing);
  } catch (const std::exception& e) {
    // Nothing was stored: the composer keeps everything, and Enter tries again.
    saving_ = false;
    reportUncaught("save", e);
    return;
  }
  const QString id = memo->id;

  // Cleared only after storing succeeded.
  controller_->clear();
  controller_->clearSecuredRanges();
  attachments_.clear();
  listeners_->clearState();
  saving_ = false;
  refresh();

  // Copies: the callbacks rebuild the main window, which hands this composer new fields.
  const auto editCancelled = fields_.onEditCancelled;
  const auto quoteCancelled = fields_.onQuoteCancelled;
  const auto added = fields_.onMemoAdded;
  QPointer<InputWidget> self(this);
  // An edit ends through onEditCancelled, otherwise the quote is dropped; then the owner hears the
  // new id.
  if (editing) {
    if (editCancelled) editCancelled();
  } else if (quoteCancelled) {
    quoteCancelled();
  }
  if (added) added(id);
  // The callbacks may have deleted the composer, so sync is triggered only if it still exists.
  if (self) MemoSaveController::triggerSync();
}

void InputWidget::clearInputState() {
  // fields_ is not touched: the banners follow the fields the owner hands next.
  controller_->clear();
  controller_->clearSecuredRanges();
  attachments_.clear();
  listeners_->clearState();
  refresh();
}

// --- Editing ------------------------------------------------------------------------------------

void InputWidget::applyEditingMemo(const MemoPtr& memo) {
  if (!memo) return;
  // Each call bumps the generation, so the answer of an older gate that arrives late is dropped.
  const int generation = ++editLoadGeneration_;
  QPointer<InputWidget> self(this);
  passwordGate(MemoSaveController::needsKeyToEdit(*memo), [self, memo, generation](bool ok) {
    // A later edit (or the end of editing) replaced this one meanwhile.
    if (!self || generation != self->editLoadGeneration_ || self->fields_.editingMemo != memo) return;
    if (!ok) {
      self->abandonEditLoad();
      return;
    }
    MemoSaveController::EditText loaded;
    try {
      loaded = MemoSaveController::loadForEdit(*memo);
    } catch (const std::exception& e) {
      self->reportUncaught("edit load", e);
      self->abandonEditLoad();
      return;
    }
    // The ranges of whatever the composer held before belong to no text of this memo.
    self->controller_->setText(loaded.text);
    self->controller_->clearSecuredRanges();
    self->controller_->markSecuredAll(loaded.securedRanges);
    self->attachments_.imagePaths = memo->imagePaths;
    self->attachments_.videoPaths = memo->videoPaths;
    self->attachments_.audioPaths = memo->audioPaths;
    self->attachments_.filePaths = memo->filePaths;
    // The memo's secured media indices become the attachment set's secured keys.
    self->attachments_.securedMediaKeys = memo->securedMediaIndices;
    self->listeners_->setLinkCardUrls(memo->linkCardUrls);
    self->refresh();
    self->textBox_->setFocus();
  });
}

// A refused or failed load ends edit mode; the composer keeps what it held.
void InputWidget::abandonEditLoad() {
  // setFields reads this flag when the owner ends edit mode in answer. With no callback no such
  // call comes, so the flag is reset at once.
  keepDraftOnEditEnd_ = true;
  const auto cancelled = fields_.onEditCancelled;
  if (cancelled) {
    cancelled();
  } else {
    keepDraftOnEditEnd_ = false;
  }
}

void InputWidget::reportUncaught(const char* what, const std::exception& e) {
  qDebug().noquote() << "[InputWidget]" << what << "error:" << e.what();
  // std::current_exception is only meaningful inside a handler; all three callers call from catch
  // blocks.
  if (CrashReportService::isInitialized()) CrashReportService::captureException(std::current_exception());
}

// --- Text ---------------------------------------------------------------------------------------

void InputWidget::insertNewline() { textBox_->insertAtSelection(QStringLiteral("\n")); }

void InputWidget::convertUrlToLinkCard(const QString& url) {
  // The caret moves to the end only when a URL was actually turned into a card.
  if (listeners_->convertUrlToLinkCard(url)) textBox_->moveCaretToEnd();
  refresh();
}

void InputWidget::dismissUrlChip(const QString& url) {
  listeners_->dismissUrlChip(url);
  refresh();
}

void InputWidget::removeLinkCard(int index) {
  listeners_->removeLinkCard(index);
  refresh();
}

// --- Attachments --------------------------------------------------------------------------------

void InputWidget::appendImported(const MediaImportResult& imported) {
  attachments_.append(imported);
  refresh();
}

void InputWidget::removeMedia(const QString& type, int index) {
  // Redraws only when something was actually removed.
  if (attachments_.removeMedia(type, index)) refresh();
}

void InputWidget::toggleMediaSecured(const QString& type, int index) {
  if (attachments_.toggleSecured(type, index)) refresh();
}

void InputWidget::handleClipboardPaste() {
  QPointer<InputWidget> self(this);
  // Files, then an image, then text: the first kind the clipboard holds decides, and the later
  // kinds are not tried.
  if (const auto files = ClipboardService::getClipboardFiles(); files && !files->isEmpty()) {
    // Only the files, even when none of them can be imported.
    MediaService::importExternalFiles(*files).then(this, [self](const MediaImportResult& r) {
      if (self) self->appendImported(r);
    });
    return;
  }
  if (const auto image = ClipboardService::getClipboardImage(); image && !image->isEmpty()) {
    MediaService::saveImageBytes(*image).then(this, [self](const std::optional<QString>& path) {
      // The saved path goes in as the result's first list.
      if (self && path) self->appendImported(MediaImportResult{{*path}, {}, {}, {}});
    });
    return;
  }
  const auto text = ClipboardService::getClipboardText();
  if (!text || text->isEmpty()) return;
  // With no caret known to the controller, pasted text goes at the end.
  if (!controller_->value().selection.isValid()) textBox_->moveCaretToEnd();
  textBox_->insertAtSelection(*text);
}

void InputWidget::handleContentInserted(const QByteArray& bytes, const QString& mimeType) {
  if (bytes.isEmpty()) return;
  // The subtype follows the last '/': "image/png" gives "png", and the name becomes
  // "<ms>_clipboard_image.png", the numeric prefix that AttachmentTile::displayFileName strips.
  const QString subtype = mimeType.mid(mimeType.lastIndexOf(QLatin1Char('/')) + 1);
  const QString name = QString::number(Clock::now().millisecondsSinceEpoch()) +
                       QStringLiteral("_clipboard_image.") + subtype;
  QPointer<InputWidget> self(this);
  MediaService::saveImageBytes(bytes, name).then(this, [self](const std::optional<QString>& path) {
    if (self && path) self->appendImported(MediaImportResult{{*path}, {}, {}, {}});
  });
}

void InputWidget::setDragging(bool dragging) {
  isDragging_ = dragging;
  refresh();
}

void InputWidget::dragEnterEvent(QDragEnterEvent* event) {
  // Only drags with URLs are accepted and show the overlay.
  if (!event->mimeData()->hasUrls()) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  setDragging(true);
}

void InputWidget::dragMoveEvent(QDragMoveEvent* event) {
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void InputWidget::dragLeaveEvent(QDragLeaveEvent* event) {
  QWidget::dragLeaveEvent(event);
  setDragging(false);
}

void InputWidget::dropEvent(QDropEvent* event) {
  // Accepted even with no local files; handleDroppedFiles then takes the overlay down.
  const QStringList paths = localPaths(event->mimeData());
  event->acceptProposedAction();
  handleDroppedFiles(paths);
}

void InputWidget::handleDroppedFiles(const QStringList& paths) {
  if (paths.isEmpty()) {
    // Nothing to import: the overlay must not stay up.
    setDragging(false);
    return;
  }
  QPointer<InputWidget> self(this);
  MediaService::importExternalFiles(paths).then(this, [self](const MediaImportResult& r) {
    if (!self) return;
    // The overlay stays up while the import runs; the flag is cleared directly because
    // appendImported refreshes anyway.
    self->isDragging_ = false;
    self->appendImported(r);
  });
}

void InputWidget::pickAnyFiles() {
  QPointer<InputWidget> self(this);
  QFuture<MediaImportResult> f = MediaService::pickAnyFiles();
  f.then(this, [self](QFuture<MediaImportResult> done) {
    if (!self) return;
    try {
      // result() rethrows an exception stored in the future, which turns into the
      // picker-unavailable message.
      self->appendImported(done.result());
    } catch (const std::exception& e) {
      qDebug().noquote() << "[InputWidget] pick files error:" << e.what();
      self->showMessage(AppLocalizations::of(self).pickerUnavailable());
    }
  });
}

// --- Menu ---------------------------------------------------------------------------------------

void InputWidget::toggleMenu() {
  // Ignored while the owner does not allow the menu.
  if (!fields_.menuAllowed) return;
  isMenuOpen_ = !isMenuOpen_;
  refresh();
}

void InputWidget::openMarkdownEditor() {
  isMenuOpen_ = false;
  refresh();
  Navigator* nav = Navigator::of(this);
  if (!nav) return;
  MarkdownEditorScreen::Fields f;
  f.readOnly = false;
  QPointer<InputWidget> self(this);
  nav->push(new MarkdownEditorScreen(std::move(f)), [self](const QVariant& result) {
    // Only a map with mdContent is saved; any other result, such as going back, stores nothing.
    if (!self || result.typeId() != QMetaType::QVariantMap) return;
    const QVariantMap map = result.toMap();
    if (!map.contains(QStringLiteral("mdContent"))) return;
    self->saveMarkdownMemo(map);
  });
}

void InputWidget::saveMarkdownMemo(const QVariantMap& document) {
  MemoPtr memo;
  try {
    // Stored directly from the editor's result; the composer's own text and attachments stay as
    // they are.
    memo = MemoSaveController::storeMarkdownMemo(document, fields_.selectedDate, Clock::now());
  } catch (const std::exception& e) {
    reportUncaught("markdown memo", e);
    return;
  }
  const auto added = fields_.onMemoAdded;
  if (added) added(memo->id);
}

void InputWidget::showCalendarEventDialog() {
  QPointer<InputWidget> self(this);
  auto openDialog = [self] {
    if (!self) return;
    // The callback is copied when the dialog opens, and the dialog keeps using that copy.
    const auto added = self->fields_.onMemoAdded;
    (new CalendarEventDialog(self->fields_.selectedDate, [added](const QString& id) {
      if (added) added(id);
    }, self->window()))->open();
  };
  // Both a token and an email count as a session; otherwise an interactive sign-in comes first.
  if (WindowsGoogleAuthService::accessToken() && WindowsGoogleAuthService::userEmail()) {
    openDialog();
    return;
  }
  // No session: the interactive sign-in first.
  GoogleCalendarService::signIn().then(this, [self, openDialog](bool signedIn) {
    if (!self) return;
    if (!signedIn) {
      self->showMessage(AppLocalizations::of(self).googleSignInIsRequired());
      return;
    }
    openDialog();
  });
}

// --- Messages -----------------------------------------------------------------------------------

void InputWidget::showMessage(const QString& text) {
  QPointer<MessageBar> bar = MessageBar::show(this, text);
  // Only the newest message's timer hides the bar: an earlier timer finds a newer generation, and
  // a null QPointer means the bar is already gone.
  const int generation = ++messageGeneration_;
  // The composer's messages stand for two seconds.
  env_.timers().schedule(this, kMessageMs, [this, bar, generation] {
    if (generation == messageGeneration_ && bar) bar->hide();
  });
}
