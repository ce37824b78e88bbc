/*
 * Runs the flow that saves a media attachment into Downloads. It first asks for a file name, using
 * a test-installed asker or else the name dialog, and trims the answer. It then copies the source
 * through DownloadCopier and shows a success or failure message on the view. A promise shared by
 * the continuations reports the end of the flow, including when the dialog is cancelled, the name
 * is blank or the view has gone. The message texts and the success duration depend on whether the
 * caller is a card or the image viewer.
 */
#include "widgets/media_download.h"

#include <QPointer>
#include <QPromise>
#include <QWidget>
#include <memory>

#include "l10n/app_localizations.h"
#include "services/download_copier.h"
#include "services/media_service.h"
#include "utils/ecma_text.h"
#include "widgets/download_name_dialog.h"
#include "widgets/player_message.h"

namespace {

// A function-local static, so an installed asker stays until it is replaced; while it is empty,
// askName falls back to the real dialog.
MediaDownload::NameAsker& asker() {
  static MediaDownload::NameAsker a;
  return a;
}

QFuture<std::optional<QString>> askName(QWidget* view, const QString& suggested, const QString& extension) {
  if (asker()) return asker()(view, suggested, extension);
  return showDownloadNameDialog(view, suggested, extension);
}

}  // namespace

// The image viewer uses one fixed text for both languages; every other caller gets the localized
// text.
QString MediaDownload::successText(Messages messages) {
  if (messages == Messages::imageViewer) return QStringLiteral("다운로드 폴더에 저장되었습니다");
  return AppLocalizations::of().saved();
}

QString MediaDownload::failureText(Messages messages, const QString& error) {
  if (messages == Messages::imageViewer) return QStringLiteral("저장 실패: ") + error;
  return AppLocalizations::of().saveFailed(error);
}

// The image viewer's success message stays 4000 ms; the card uses the player message's standard
// duration.
int MediaDownload::successMs(Messages messages) {
  return messages == Messages::imageViewer ? 4000 : PlayerMessage::kStandardMs;
}

QFuture<void> MediaDownload::saveAskingName(QWidget* view, const QString& kind, const QString& source,
                                            Messages messages) {
  // Held by shared_ptr because the lambdas that finish it run after this call returns.
  auto done = std::make_shared<QPromise<void>>();
  done->start();
  QFuture<void> finished = done->future();
  const QString extension = DownloadCopier::extensionOf(source);
  const QString suggested = MediaService::generateDownloadName(kind, source);
  // Turns null if the view is destroyed while the dialog or the copy runs; both continuations
  // check it before touching the view.
  QPointer<QWidget> guard(view);
  askName(view, suggested, extension)
      .then(view, [guard, source, extension, messages, done](std::optional<QString> name) {
        // A cancelled dialog gives nullopt and an all-space name trims to empty; either case ends
        // the flow without copying.
        const QString chosen = name ? EcmaText::trim(*name) : QString();
        if (!guard || chosen.isEmpty()) {
          done->finish();
          return;
        }
        DownloadCopier::copyToDownloads(source, chosen, extension)
            .then(guard.data(), [guard, messages, done](DownloadCopier::Result r) {
              if (guard) {
                if (r.ok) {
                  PlayerMessage::show(guard, successText(messages), successMs(messages));
                } else {
                  PlayerMessage::show(guard, failureText(messages, r.error));
                }
              }
              // The promise is finished whether or not the view still exists, so the returned
              // future also completes after a copy.
              done->finish();
            });
      });
  return finished;
}

void MediaDownload::setNameAskerForTest(NameAsker a) { asker() = std::move(a); }
