#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include "core/memos/memo.h"

// The viewers the side panel can host, in this order.
enum class SidePanelType { image, video, pdf, text, audio, markdown };

// What the side panel shows. Records are compared by identity only: each call that opens
// something builds a new record, and the panel replaces its viewer whenever the record changes,
// even for the same file. Paths are in the form the target viewer expects.
class SidePanelContent {
 public:
  SidePanelType type = SidePanelType::image;
  QStringList imagePaths;             // image
  std::optional<int> initialIndex;    // image; nothing means 0
  QString videoPath;                  // video (stored path)
  QString filePath;                   // pdf, text, markdown (absolute path)
  QString audioPath;                  // audio (stored path)
  MemoPtr memo;                       // markdown

  SidePanelContent() = default;
  SidePanelContent(const SidePanelContent&) = delete;
  SidePanelContent& operator=(const SidePanelContent&) = delete;

  static std::shared_ptr<const SidePanelContent> image(QStringList paths,
                                                       std::optional<int> initialIndex = {});
  static std::shared_ptr<const SidePanelContent> video(QString storedPath);
  static std::shared_ptr<const SidePanelContent> pdf(QString absolutePath);
  static std::shared_ptr<const SidePanelContent> text(QString absolutePath);
  static std::shared_ptr<const SidePanelContent> audio(QString storedPath);
  static std::shared_ptr<const SidePanelContent> markdown(QString absolutePath,
                                                          MemoPtr memo);
};

using SidePanelContentPtr = std::shared_ptr<const SidePanelContent>;
