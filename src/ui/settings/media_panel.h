#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <optional>

#include "ui/settings/settings_panel.h"

class AppLocalizations;
class QFrame;

// The Media panel: the download naming rule (row and sheet), the media folders of the data
// folder, their sizes (measured once per opening of the settings page, on a worker) and the
// deletion of the video thumbnail cache.
class MediaPanel : public SettingsPanel {
  Q_OBJECT
 public:
  // The text that names a stored rule: "original", "custom" (with the prefix), else date-based.
  static QString namingRulePreview(const QString& rule, const QString& prefix, const AppLocalizations& texts);
  // The size as shown: "1023 B", "1.0 KB", "1024.0 KB", "1.0 MB" (one decimal, half up).
  static QString formatBytes(qint64 bytes);

  explicit MediaPanel(OptionsScreen* page);

  // Label and byte count of each folder once measured (labels in the language of that moment).
  const std::optional<QList<QPair<QString, qint64>>>& sizes() const { return sizes_; }

  void openNamingRuleSheet();
  void clearThumbnailCache();

  // A rounded card holding `rows` in a column, thin lines between them.
  static QFrame* buildInfoCard(const QList<QWidget*>& rows, QWidget* parent);
  static QWidget* buildPathRow(const QString& label, const QString& folder, QWidget* parent, int labelWidth = 50);

 protected:
  void build(QVBoxLayout* column) override;

 private:
  void loadSizes();

  std::optional<QList<QPair<QString, qint64>>> sizes_;
};
