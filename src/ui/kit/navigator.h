#pragma once

#include <QStackedWidget>
#include <QVariant>
#include <functional>
#include <vector>

// The page stack of the window: a root page with full-window pages pushed on top of it.
// A pushed page ends with pop(result); whoever pushed it is told through its callback.
class Navigator : public QStackedWidget {
  Q_OBJECT
 public:
  using PoppedFn = std::function<void(const QVariant& result)>;

  explicit Navigator(QWidget* parent = nullptr);

  void setRoot(QWidget* root);
  // Takes ownership of the page and shows it over everything below. The focus goes to the page's
  // own focus child when it has set one, else to the page.
  void push(QWidget* page, PoppedFn onPopped = {});
  // Removes the top page (never the root) and reports `result` to its pusher.
  void pop(const QVariant& result = {});
  // Pops the page `page` if it is the top page; pages call this from their close controls.
  bool popPage(QWidget* page, const QVariant& result = {});

  int depth() const { return static_cast<int>(pages_.size()); }
  QWidget* topPage() const;

  // The nearest navigator that holds `w`, or nullptr.
  static Navigator* of(const QWidget* w);

 signals:
  void pagesChanged();

 private:
  struct Entry {
    QWidget* page;
    PoppedFn onPopped;
  };
  QWidget* root_ = nullptr;
  std::vector<Entry> pages_;
};
