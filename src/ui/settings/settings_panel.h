#pragma once

#include <QScrollArea>
#include <functional>

class OptionsScreen;
class QVBoxLayout;

// One panel of the settings page: a scrolling column of rows that is drawn afresh by build()
// whenever the page rebuilds. What a panel must keep across rebuilds (an expanded entry, measured
// sizes) lives in its members; the scroll position stays.
class SettingsPanel : public QScrollArea {
  Q_OBJECT
 public:
  explicit SettingsPanel(OptionsScreen* page);

  OptionsScreen* page() const { return page_; }
  // Draws the panel anew from the services (the old rows are deleted later, so a row may rebuild
  // the panel from its own click).
  void rebuild();
  // The column the current rows sit in.
  QWidget* content() const { return widget(); }

 protected:
  virtual void build(QVBoxLayout* column) = 0;

 private:
  OptionsScreen* page_;
};
