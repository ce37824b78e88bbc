#include "ui/kit/navigator.h"

Navigator::Navigator(QWidget* parent) : QStackedWidget(parent) {}

void Navigator::setRoot(QWidget* root) {
  if (root_) {
    removeWidget(root_);
    root_->deleteLater();
  }
  root_ = root;
  insertWidget(0, root_);
  if (pages_.empty()) setCurrentWidget(root_);
}

void Navigator::push(QWidget* page, PoppedFn onPopped) {
  pages_.push_back({page, std::move(onPopped)});
  addWidget(page);
  setCurrentWidget(page);
  // A page that chose where the keyboard goes when it opens (its search field, say) keeps that
  // choice; any other page takes the focus itself, away from the page below.
  QWidget* chosen = page->focusWidget();
  (chosen && page->isAncestorOf(chosen) ? chosen : page)->setFocus();
  emit pagesChanged();
}

void Navigator::pop(const QVariant& result) {
  if (pages_.empty()) return;
  Entry top = std::move(pages_.back());
  pages_.pop_back();
  removeWidget(top.page);
  top.page->hide();
  top.page->deleteLater();
  QWidget* now = pages_.empty() ? root_ : pages_.back().page;
  if (now) {
    setCurrentWidget(now);
    now->setFocus();
  }
  emit pagesChanged();
  if (top.onPopped) top.onPopped(result);
}

bool Navigator::popPage(QWidget* page, const QVariant& result) {
  if (pages_.empty() || pages_.back().page != page) return false;
  pop(result);
  return true;
}

QWidget* Navigator::topPage() const {
  return pages_.empty() ? root_ : pages_.back().page;
}

Navigator* Navigator::of(const QWidget* w) {
  for (QWidget* p = w ? w->parentWidget() : nullptr; p; p = p->parentWidget()) {
    if (auto* nav = qobject_cast<Navigator*>(p)) return nav;
  }
  return nullptr;
}
