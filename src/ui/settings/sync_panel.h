#pragma once

#include <QString>
#include <optional>

#include "core/base/date_time.h"
#include "core/store/peer_device.h"
#include "core/sync/mesh/tailscale_service.h"
#include "core/sync/sync_models.h"
#include "ui/kit/icons/icons.h"
#include "ui/settings/settings_panel.h"

class QTimer;
class SettingsButton;
class QProgressBar;

// The Sync panel: the mesh connection's status, "Connect with Google" and "Disconnect", the
// registered devices with their removal, the device limit line and "Sync with All Devices" with
// its progress. It draws what the mesh and sync services publish and redraws itself when they
// change; progress moves the bar at most once per frame.
class SyncPanel : public SettingsPanel {
  Q_OBJECT
 public:
  // --- the rules, for tests ---
  // The platform a device name names ("android", "ios", "macos", "windows", "linux" contained,
  // lower-cased, first match wins), or the name itself.
  static QString platformLabel(const QString& deviceName);
  static Icons::Name platformIcon(const QString& deviceName);
  // "MM/dd HH:mm" of the last sync, "-" when absent or not a date-time.
  static QString lastSyncText(const std::optional<QString>& lastSyncTime);
  // Synced less than 10 whole minutes before `now` (a time ahead of now counts as recent).
  static bool isRecent(const std::optional<QString>& lastSyncTime, const DateTime& now);
  // (sent + received + transferred) / (total memos + total files), 1 for no total, at most 1.
  static double progressValue(const SyncProgress& progress);
  static bool limitReached(int deviceCount) { return deviceCount >= kDeviceLimit; }
  static constexpr int kDeviceLimit = 5;
  // An outside error text as it may be shown: one line, runs that look like keys or tokens
  // hidden, at most kErrorTextLimit characters.
  static QString safeErrorText(const QString& text);
  static constexpr int kErrorTextLimit = 160;

  // What is offered under the status card.
  enum class Offer { libraryMissing, connect, nothing, connected };
  static Offer offerFor(bool bridgeLoaded, TailscaleStatus status);

  explicit SyncPanel(OptionsScreen* page);

  // The actions (public for tests).
  void connectWithGoogle();
  void disconnectMesh();
  void removeDevice(const PeerDevice& device);
  void syncNow();

  bool isConnecting() const { return connecting_; }
  // The bar as drawn (its value in thousandths), or nothing while no bar is shown.
  std::optional<int> shownProgress() const;

 protected:
  void build(QVBoxLayout* column) override;
  void showEvent(QShowEvent* event) override;

 private:
  void scheduleRebuild();
  void onProgress();
  void removeLocally(const QString& deviceId);

  bool connecting_ = false;
  bool disconnecting_ = false;
  bool startingSync_ = false;
  bool rebuildPending_ = false;
  bool refreshAsked_ = false;
  QTimer* frame_ = nullptr;
  QProgressBar* bar_ = nullptr;
};
