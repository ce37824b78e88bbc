#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// The system clipboard: text, image bytes and lists of files. Static members only; call on the
// UI thread. The system clipboard answers at once, so these are synchronous. Every failure
// (no GUI application, nothing of that kind on the clipboard) gives none or false.
class ClipboardService {
 public:
  // The image on the clipboard as PNG bytes (the clipboard's own PNG data when it offers some).
  static std::optional<QByteArray> getClipboardImage();
  // The local file paths on the clipboard; none when the list is empty.
  static std::optional<QStringList> getClipboardFiles();
  // The plain text on the clipboard; none when there is none.
  static std::optional<QString> getClipboardText();

  static bool setText(const QString& text);
  // Puts a secret (a revealed secured segment) on the clipboard, marked so that clipboard managers
  // and the system's clipboard history leave it out ("x-kde-passwordManagerHint" = "secret"; on
  // Windows the formats that exclude it from monitors, history and cloud sync). After `clearAfterMs`
  // the clipboard is emptied if it still holds that secret; the secret itself is not kept for that.
  static constexpr int kSecretClearMs = 30000;
  static bool setSecretText(const QString& text, int clearAfterMs = kSecretClearMs);
  // Puts the image encoded in `bytes` (any format Qt reads) on the clipboard.
  static bool setImageBytes(const QByteArray& bytes);
};
