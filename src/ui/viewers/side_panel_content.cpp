/*
 * Factory functions, each building a fresh SidePanelContent on the heap. Each sets the type, fills
 * only the fields its viewer reads, and returns the record as a shared pointer to const. Because
 * every call allocates a new record, two calls with the same path still give distinct records, and
 * the panel treats them as different content.
 */
#include "ui/viewers/side_panel_content.h"

std::shared_ptr<const SidePanelContent> SidePanelContent::image(QStringList paths,
                                                                std::optional<int> initialIndex) {
  auto c = std::make_shared<SidePanelContent>();
  c->type = SidePanelType::image;
  c->imagePaths = std::move(paths);
  // An empty initialIndex is passed through as it is rather than turned into 0.
  c->initialIndex = initialIndex;
  return c;
}

std::shared_ptr<const SidePanelContent> SidePanelContent::video(QString storedPath) {
  auto c = std::make_shared<SidePanelContent>();
  c->type = SidePanelType::video;
  c->videoPath = std::move(storedPath);
  return c;
}

std::shared_ptr<const SidePanelContent> SidePanelContent::pdf(QString absolutePath) {
  auto c = std::make_shared<SidePanelContent>();
  c->type = SidePanelType::pdf;
  c->filePath = std::move(absolutePath);
  return c;
}

std::shared_ptr<const SidePanelContent> SidePanelContent::text(QString absolutePath) {
  auto c = std::make_shared<SidePanelContent>();
  c->type = SidePanelType::text;
  c->filePath = std::move(absolutePath);
  return c;
}

std::shared_ptr<const SidePanelContent> SidePanelContent::audio(QString storedPath) {
  auto c = std::make_shared<SidePanelContent>();
  c->type = SidePanelType::audio;
  c->audioPath = std::move(storedPath);
  return c;
}

std::shared_ptr<const SidePanelContent> SidePanelContent::markdown(QString absolutePath,
                                                                   MemoPtr memo) {
  auto c = std::make_shared<SidePanelContent>();
  c->type = SidePanelType::markdown;
  c->filePath = std::move(absolutePath);
  c->memo = std::move(memo);
  return c;
}
