/*
 * Runs the save-a-copy flow for media views. saveAskingName asks the installed name asker for a
 * file name, passes the trimmed name to the installed copier, and shows the success or failure
 * text from the chosen message set on the view. The asker and copier live in function-local
 * statics that setNameAsker and setCopier overwrite. The returned future finishes on every path,
 * including early stops.
 */
#include "ui/viewers/media_download.h"

#include <QFileInfo>
#include <QPointer>
#include <QPromise>
#include <QWidget>
#include <memory>

#include "ui/l10n/app_localizations.h"
#include "core/media/download_copier.h"
#include "core/media/media_service.h"
#include "core/text/ecma_text.h"
#include "core/base/futures.h"
#include "ui/dialogs/download_name_dialog.h"
#include "ui/viewers/player_message.h"

namespace {

// By default the shared name dialog and the shared Downloads copy; tests replace them.
MediaDownload::NameAsker& asker() {
  static MediaDownload::NameAsker a = [](QWidget* view, const QString& suggested, const QString& extension) {
    return showDownloadNameDialog(view, suggested, extension);
  };
  return a;
}
MediaDownload::Copier& copier() {
  static MediaDownload::Copier c = [](const QString& source, const QString& name, const QString& extension) {
    // Reduces the copier's result to an empty string on success, or to the copier's error text.
    return DownloadCopier::copyToDownloads(source, name, extension)
        .then([](const DownloadCopier::Result& r) { return r.ok ? QString() : r.error; });
  };
  return c;
}

}  // namespace

QString MediaDownload::successText(Messages messages) {
  if (messages == Messages::imageViewer) return QStringLiteral("다운로드 폴더에 저장되었습니다");
  return AppLocalizations::of().saved();
}

QString MediaDownload::failureText(Messages messages, const QString& error) {
  if (messages == Messages::imageViewer) return QStringLiteral("저장 실패: ") + error;
  return AppLocalizations::of().saveFailed(error);
}

QString MediaDownload::extensionOf(const QString& path) {
  const QString name = QFileInfo(path).fileName();
  const int dot = name.lastIndexOf(QLatin1Char('.'));
  // Requiring dot > 0 means a name whose only dot comes first, like ".profile", has no extension.
  // "a.tar.gz" gives ".gz".
  return dot > 0 ? name.mid(dot) : QString();
}

QFuture<void> MediaDownload::saveAskingName(QWidget* view, const QString& kind, const QString& source,
                                            Messages messages) {
  // The promise is shared with the continuations so that whichever ends the flow can finish it.
  auto done = std::make_shared<QPromise<void>>();
  done->start();
  QFuture<void> finished = done->future();
  // An emptied asker or copier ends the flow with a failure message.
  if (!asker() || !copier()) {
    PlayerMessage::show(view, failureText(messages, QStringLiteral("Downloads copy unavailable")));
    done->finish();
    return finished;
  }
  if (source.isEmpty()) {
    // Nothing to copy (the stored path did not resolve): say so before asking for a name.
    PlayerMessage::show(view, failureText(messages, QStringLiteral("File not found")));
    done->finish();
    return finished;
  }
  const QString extension = extensionOf(source);
  const QString suggested = MediaService::generateDownloadName(kind, source);
  QPointer<QWidget> guard(view);
  asker()(view, suggested, extension)
      .then(view, [guard, source, extension, messages, done](std::optional<QString> name) {
        const QString chosen = name ? EcmaText::trim(*name) : QString();
        // A cancelled dialog, a name that is blank after trimming, or a destroyed view ends the
        // flow without copying.
        if (!guard || chosen.isEmpty()) {
          done->finish();
          return;
        }
        copier()(source, chosen, extension).then(guard.data(), [guard, messages, done](QString error) {
          // The result message is shown only if the view still exists; done finishes either way.
          if (guard) {
            PlayerMessage::show(guard, error.isEmpty() ? successText(messages) : failureText(messages, error),
                                PlayerMessage::kStandardMs);
          }
          done->finish();
        });
      });
  return finished;
}

void MediaDownload::setNameAsker(NameAsker a) { asker() = std::move(a); }
void MediaDownload::setCopier(Copier c) { copier() = std::move(c); }
