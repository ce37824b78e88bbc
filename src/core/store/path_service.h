#pragma once

#include <QFile>
#include <QString>

#include <optional>

// The kinds of file a memo, a peer or a web page can name. Each kind lives in one folder directly
// under the data folder, and a path of that kind may only ever reach a file inside that folder.
enum class MediaKind { image, video, audio, file, markdown, thumbnail };

// The data folder (the user's Documents folder itself), the conversion between the relative paths
// stored in memos and absolute paths, and the two guards that every path and every file name from
// outside passes. Static, like the other services.
//
// THE CONTAINMENT CHECK (`resolveMedia`, `tryResolveMedia`, `resolveMediaIn`) is the only check for
// a path read from a memo, received from a peer or sent by a web page, for every reader, deleter,
// copier and writer. A path of kind K is accepted only when all of these hold:
//   - it is "/"-separated below the data folder ("\" counts as "/", as Windows devices store it),
//     its first segment is K's folder ("memo_images", "videos", "audios", "files", "md_files",
//     "thumbnails") and a file name follows;
//   - no segment is empty, "." or "..", holds a control character or a ":" (a drive letter or an
//     alternate data stream, "x::$DATA"), or ends in a dot or a blank (Windows drops those and
//     would open another file than the one checked);
//   - it is relative; an absolute path is accepted only when it already names a place below the
//     data folder, or below the kind's folder where that folder really lies (views hand resolved
//     paths to each other), and the rest passes the same rules;
//   - after following symbolic links it lies inside K's folder (itself resolved), that folder does
//     not resolve onto the data folder or above it, and the file is no box, compaction, lock or
//     kept corrupt-tail file of the store.
// It answers the resolved absolute path (links followed in the part that exists). A file that does
// not exist yet passes when the rules hold, so a writer can create it.
//
// THE FILE-NAME SANITISER (`sanitizeFileName`, `isSafeFileName`, `createExclusive`) is the only one
// for file names typed by the user or received from a peer or a page, before they are joined to a
// folder. A sanitised name is one component: no separators, no control or format characters, none
// of : * ? " < > |, not "." or "..", no surrounding blanks or trailing dots, not a Windows device
// name, at most 255 bytes of UTF-8 with the extension kept. New files are created exclusively
// (never replacing anything, a symbolic link included) and get "name (n).ext" on a clash.
//
// `toAbsolute` stays for the app's own paths (files it has just made, folders it owns): it refuses
// anything outside the data folder (after links), the store's files, control characters and
// segments with trailing dots, blanks or stream suffixes, with std::invalid_argument "Path escapes
// app directory: " followed by the path as given.
class PathService {
 public:
  // Fixes the data folder to the platform's documents folder.
  static void init();
  // Fixes the data folder to `folder` (tests; made absolute and normalised).
  static void initWithBasePath(const QString& folder);
  // The platform's documents folder, as `init` uses it.
  static QString documentsFolder();

  // The data folder: absolute, normalised, without a trailing separator. Empty before init.
  static const QString& basePath();

  static QString toAbsolute(const QString& stored);
  // The path below the data folder ("/"-separated) when `path` lies inside it; otherwise `path`
  // exactly as given.
  static QString toRelative(const QString& path);

  // ---- the containment check ----

  // The folder of a kind, directly under the data folder.
  static QString folderOf(MediaKind kind);
  // The kind whose folder is the path's first segment (a peer's path names its own kind), or none.
  static std::optional<MediaKind> kindOfStoredPath(const QString& stored);

  // The resolved absolute path of `stored`, or std::invalid_argument "Path escapes app directory: "
  // followed by the path as given. std::logic_error before init.
  static QString resolveMedia(MediaKind kind, const QString& stored);
  // The same without exceptions: none when refused or before init.
  static std::optional<QString> tryResolveMedia(MediaKind kind, const QString& stored);
  // The same against a data folder handed over explicitly (worker threads): thread-safe.
  static std::optional<QString> resolveMediaIn(const QString& base, MediaKind kind, const QString& stored);

  // ---- the file-name sanitiser ----

  static constexpr int kMaxFileNameBytes = 255;

  // `name` as one safe component; its extension (after the last dot that is not the first
  // character) is kept when the name is cut. Nothing usable left gives "download".
  static QString sanitizeFileName(const QString& name, int maxUtf8Bytes = kMaxFileNameBytes);
  // The same with the extension given apart ("" or ".ext"; dots at its ends are dropped); the
  // name part falls back to "download".
  static QString sanitizeFileName(const QString& stem, const QString& extension,
                                  int maxUtf8Bytes = kMaxFileNameBytes);
  // Whether `name` is already safe: non-empty and left unchanged by the sanitiser.
  static bool isSafeFileName(const QString& name);

  // Creates and opens `folder`/`name` for writing, exclusively, with owner-only access; when the
  // name is taken, "stem (1).ext", "stem (2).ext", ... (the stem cut so the name stays within 255
  // bytes). `name` must be safe. False with `error` set when no file could be made.
  static bool createExclusive(const QString& folder, const QString& name, QFile* out, QString* error = nullptr);

  static void resetForTest();
};
