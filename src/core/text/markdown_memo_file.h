#pragma once

#include <QString>
#include <optional>
#include <stdexcept>

#include "core/text/markdown_document.h"

// The markdown file of a markdown memo: where it may lie, how it is read and written, and how its
// first heading becomes the document's title.
//
// A memo's file lies in the folder "md_files" of the data folder and its name ends in ".md";
// the path is stored in the memo, and peers can send any text there, so every path is checked
// before anything is read or written: it must pass the data folder's containment check for
// "md_files" (links followed), end in ".md", and when it exists be a regular file.
// Text is UTF-8; a file that is not valid UTF-8 is refused rather than decoded with replacement
// characters (saving that text back would destroy the original bytes).
class MarkdownMemoFile {
 public:
  // The failure of a check, a read or a write; what() is the text shown to the user or logged.
  class Error : public std::runtime_error {
   public:
    enum class Kind { pathRefused, notUtf8, tooLarge, io };
    Error(Kind kind, const std::string& what) : std::runtime_error(what), kind_(kind) {}
    Kind kind() const { return kind_; }

   private:
    Kind kind_;
  };

  static constexpr qint64 kMaxBytes = 64LL * 1024 * 1024;

  // The absolute path when `path` (absolute, or relative to the data folder) names an allowed
  // memo file; throws Error(pathRefused) otherwise.
  static QString checkedPath(const QString& path);

  struct Loaded {
    bool exists = false;
    QString text;      // the whole file text
    QString title;     // from the first heading, or the default title given
    QString body;      // what follows the title line, leading white space removed
    BlockDocument document;
    // Where a caller that runs loadNow on a worker keeps its failure.
    std::optional<Error> error;
  };
  // Reads, splits and decodes the file on the calling thread (a worker for the editor). A missing
  // file gives an empty, non-existing result. Throws Error.
  static Loaded loadNow(const QString& checkedAbsolutePath, const QString& defaultTitle);

  // Strict UTF-8; throws Error(notUtf8).
  static QString decodeUtf8(const QByteArray& bytes);

  struct Split {
    QString title;
    QString body;
  };
  // The first non-empty line, when it is a heading ("#" to "######", white space, text), gives the
  // title; that line and an empty line after it are removed and the rest, with its leading white
  // space removed, is the body. Otherwise the title is `defaultTitle` and the whole text the body.
  static Split splitTitle(const QString& text, const QString& defaultTitle);
  // "# " + title + "\n\n" + body, or "# " + title + "\n" when the body is empty (leading white
  // space of the body removed first).
  static QString prependTitle(const QString& body, const QString& title);
  // The title with \ / : * ? " < > | replaced by "_", then ".md".
  static QString exportFileName(const QString& title);

  // Replaces the file's text atomically (a crash leaves the old text or the new one), private to
  // the user. Throws Error(io).
  static void write(const QString& absolutePath, const QString& text);
};
