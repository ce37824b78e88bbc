#pragma once

#include <QWidget>
#include <functional>

#include "ui/viewers/side_panel_content.h"

// The right-hand panel of wide windows: one viewer chosen by the content's type, with a 1-px
// line along its left edge. The main window makes a new panel for every new content record,
// so opening the same file again starts a fresh viewer.
class SidePanelWidget : public QWidget {
  Q_OBJECT
 public:
  SidePanelWidget(SidePanelContentPtr content, std::function<void()> onClose, std::function<void()> onSaved,
                  QWidget* parent = nullptr);

  const SidePanelContentPtr& content() const { return content_; }
  QWidget* viewer() const { return viewer_; }

  // The viewer for a content record, with the fields its type needs.
  static QWidget* makeViewer(const SidePanelContent& content, std::function<void()> onClose,
                             std::function<void()> onSaved);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  SidePanelContentPtr content_;
  QWidget* viewer_ = nullptr;
};
