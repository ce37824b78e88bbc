/*
 * Decides whether opening a file would run it, and opens files with the desktop's default
 * application. wouldExecute first checks the last extension after trimming trailing dots and
 * spaces. For existing files it then checks the execute bit, except on Windows, and the
 * content-sniffed MIME type against a list of program and script kinds. open hands the whole call
 * to a test opener when one is installed.
 */
#include "core/platform/system_file_opener.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QSet>
#include <QUrl>

namespace {

// Holds the test opener; an empty function means open() takes the QDesktopServices path.
SystemFileOpener::Opener& opener() {
  static SystemFileOpener::Opener o;
  return o;
}

// Extensions that Windows, a Linux desktop or macOS run, launch or follow when opened.
const QSet<QString>& runnableExtensions() {
  static const QSet<QString> set = {
      // Windows programs, installers, libraries and control items
      "exe", "com", "scr", "pif", "msi", "msp", "mst", "cpl", "msc", "dll", "sys", "ocx", "gadget", "application",
      "appref-ms", "appx", "msix", "appinstaller", "hta", "inf", "reg", "job", "ws",
      // scripts
      "bat", "cmd", "ps1", "psm1", "psd1", "ps1xml", "psc1", "vb", "vbs", "vbe", "js", "jse", "wsf", "wsh", "wsc",
      "sct", "jar", "py", "pyw", "pyz", "pl", "rb", "php", "sh", "bash", "zsh", "csh", "ksh", "fish", "command",
      "tool", "applescript", "scpt",
      // shortcuts and links
      "lnk", "url", "website", "scf", "library-ms", "searchconnector-ms", "settingcontent-ms", "desktop",
      "webloc", "inetloc",
      // packages and images that start programs
      "appimage", "run", "bin", "deb", "rpm", "flatpakref", "snap", "app", "pkg", "dmg", "iso", "img", "vhd",
      "vhdx",
  };
  return set;
}

bool runnableMime(const QMimeType& mime) {
  static const QStringList kinds = {
      "application/x-executable",      "application/x-sharedlib",        "application/x-pie-executable",
      "application/x-shellscript",     "application/x-desktop",          "application/x-ms-dos-executable",
      "application/x-msdownload",      "application/x-msi",              "application/x-ms-shortcut",
      "application/x-perl",            "text/x-python",                  "application/x-ruby",
      "application/x-csh",             "application/javascript",         "application/x-mach-binary",
      "application/vnd.microsoft.portable-executable",
  };
  for (const QString& kind : kinds) {
    if (mime.inherits(kind)) return true;
  }
  return false;
}

}  // namespace

bool SystemFileOpener::wouldExecute(const QString& absolutePath) {
  const QFileInfo info(absolutePath);
  // Every suffix counts, so "report.pdf.exe" and "x.tar.sh" are caught, and so are names that
  // end in dots or spaces, which Windows drops.
  QString name = info.fileName().toLower();
  while (name.endsWith(QLatin1Char('.')) || name.endsWith(QLatin1Char(' '))) name.chop(1);
  // dot > 0 skips a leading dot, so ".bashrc" is not read as the extension "bashrc". A name like
  // "setup.exe. " trims to "setup.exe" and matches "exe".
  const int dot = name.lastIndexOf(QLatin1Char('.'));
  if (dot > 0 && runnableExtensions().contains(name.mid(dot + 1))) return true;
  // A file that does not exist is judged by its name alone.
  if (!info.exists()) return false;
#ifndef Q_OS_WIN
  if (info.isFile() && info.isExecutable()) return true;
#endif
  // MatchContent looks at the bytes, so a script with no extension or a misleading one can still
  // match. QMimeType::inherits also accepts subtypes of the listed kinds.
  static const QMimeDatabase db;
  return runnableMime(db.mimeTypeForFile(info, QMimeDatabase::MatchContent));
}

SystemFileOpener::Result SystemFileOpener::open(const QString& absolutePath) {
  // An installed test opener replaces everything below, including the check that the file exists.
  if (opener()) return opener()(absolutePath);
  if (!QFileInfo(absolutePath).isFile()) return {false, QStringLiteral("No such file: ") + absolutePath};
  // When openUrl returns false, the message names only the file, not its full path.
  if (QDesktopServices::openUrl(QUrl::fromLocalFile(absolutePath))) return {true, {}};
  return {false, QStringLiteral("No application is available to open ") + QFileInfo(absolutePath).fileName()};
}

void SystemFileOpener::setOpenerForTest(Opener o) { opener() = std::move(o); }
