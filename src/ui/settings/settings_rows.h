#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QString>
#include <optional>

#include "ui/kit/icons/icons.h"

class QFrame;
class QLabel;
class QToolButton;

// The rows the settings panels are drawn with. OptionsScreen::sectionHeader and
// OptionsScreen::buildSettingsTile make them; panels use nothing else for their rows.

// A tappable row: leading icon, title, optional subtitle under it, chevron at the end. Rounded
// corners, with a hover and press highlight; a click emits clicked().
class SettingsTile : public QAbstractButton {
  Q_OBJECT
 public:
  SettingsTile(Icons::Name icon, const QString& title, const std::optional<QString>& subtitle,
               QWidget* parent = nullptr);

  QString title() const { return text(); }
  const std::optional<QString>& subtitle() const { return subtitle_; }
  Icons::Name iconName() const { return icon_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Icons::Name icon_;
  std::optional<QString> subtitle_;
};

// A row with a title and an on/off switch at its end; a click anywhere on it toggles.
class SettingsSwitchRow : public QAbstractButton {
  Q_OBJECT
 public:
  explicit SettingsSwitchRow(const QString& title, bool on, QWidget* parent = nullptr);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// One entry of the page's menu: the icon above the label, centred; the selected entry on a
// highlighted rounded background with its label bold.
class SettingsMenuItem : public QAbstractButton {
  Q_OBJECT
 public:
  SettingsMenuItem(Icons::Name icon, const QString& label, QWidget* parent = nullptr);

  void setSelected(bool selected);
  bool isSelected() const { return selected_; }

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Icons::Name icon_;
  bool selected_ = false;
};

// A panel's action button: filled (primary colour) or outlined, an icon then the label, rounded.
// While busy a small turning ring stands where the icon was (the label may change meanwhile).
class SettingsButton : public QAbstractButton {
  Q_OBJECT
 public:
  enum class Style { filled, outlined };
  SettingsButton(Style style, Icons::Name icon, const QString& label, QWidget* parent = nullptr);

  void setBusy(bool busy);
  bool isBusy() const { return busy_; }
  void setRingSize(int size) { ringSize_ = size; }

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void timerEvent(QTimerEvent* event) override;

 private:
  Style style_;
  Icons::Name icon_;
  bool busy_ = false;
  int ringSize_ = 18;
  int angle_ = 0;
  int timer_ = 0;
};

// The title bar of a settings page: the back action and the title, no shadow. Follows the theme.
class SettingsTitleBar : public QWidget {
  Q_OBJECT
 public:
  explicit SettingsTitleBar(QWidget* parent = nullptr);
  QToolButton* backButton() const { return back_; }
  QLabel* titleLabel() const { return title_; }
  void setTitle(const QString& title);

 signals:
  void backClicked();

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void applyTheme();
  QToolButton* back_;
  QLabel* title_;
};

// A rounded box (radius 12) on `background`, named `objectName` (its style sheet targets the name).
QFrame* makeRoundedBox(QWidget* parent, const QColor& background, const QString& objectName);
// The raised surface of cards: the text colour at a low opacity over the page.
QColor cardColor();

// The background a row shows under the pointer and while pressed (shared by the rows above).
void paintRowHighlight(QPainter& p, const QAbstractButton& row, const QRectF& rect, qreal radius);
