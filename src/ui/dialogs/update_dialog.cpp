/*
 * Builds the update offer and routes its three buttons. Skip runs fields_.onSkip and rejects,
 * Later only rejects, and Install Now accepts and then runs onInstall. The release-notes label is
 * created only when there are notes. showsNotes() reports whether it exists by looking it up by
 * object name.
 */
#include "ui/dialogs/update_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/l10n/app_localizations.h"

UpdateDialog::UpdateDialog(Fields fields, QWidget* parent) : QDialog(parent), fields_(std::move(fields)) {
  setWindowTitle(AppLocalizations::of().updateAvailable());
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 20, 24, 16);
  layout->setSpacing(0);

  auto* title = new QLabel(AppLocalizations::of().updateAvailable(), this);
  title->setTextFormat(Qt::PlainText);
  QFont tf = title->font();
  tf.setPixelSize(20);
  tf.setWeight(QFont::DemiBold);
  title->setFont(tf);
  layout->addWidget(title);
  layout->addSpacing(16);

  // The version and the notes come from the update server: shown as plain text.
  auto* version = new QLabel(AppLocalizations::of().versionAvailable(fields_.version), this);
  version->setObjectName(QStringLiteral("versionLine"));
  version->setTextFormat(Qt::PlainText);
  version->setWordWrap(true);
  layout->addWidget(version);

  // Empty notes get neither the label nor the 12 px gap above it, and showsNotes() then returns
  // false.
  if (!fields_.releaseNotes.isEmpty()) {
    layout->addSpacing(12);
    auto* notes = new QLabel(fields_.releaseNotes, this);
    notes->setObjectName(QStringLiteral("releaseNotes"));
    notes->setTextFormat(Qt::PlainText);
    notes->setWordWrap(true);
    QFont nf = notes->font();
    nf.setPixelSize(12);
    notes->setFont(nf);
    QPalette pal = notes->palette();
    pal.setColor(QPalette::WindowText, QColor(0x9E, 0x9E, 0x9E));
    notes->setPalette(pal);
    layout->addWidget(notes);
  }
  layout->addSpacing(20);

  auto* row = new QHBoxLayout();
  row->addStretch(1);
  skip_ = new QPushButton(AppLocalizations::of().skipThisVersion(), this);
  later_ = new QPushButton(AppLocalizations::of().later(), this);
  install_ = new QPushButton(AppLocalizations::of().installNow(), this);
  skip_->setFlat(true);
  later_->setFlat(true);
  // Install Now is the default button, so Enter in the dialog installs.
  install_->setDefault(true);
  row->addWidget(skip_);
  row->addWidget(later_);
  row->addWidget(install_);
  layout->addLayout(row);

  connect(skip_, &QPushButton::clicked, this, [this] {
    // onSkip only starts its work here; the dialog rejects right after without waiting for it.
    if (fields_.onSkip) fields_.onSkip();
    reject();
  });
  connect(later_, &QPushButton::clicked, this, [this] { reject(); });
  connect(install_, &QPushButton::clicked, this, [this] {
    // The callback is copied into a local before accept(), so it runs from the copy once the
    // dialog has closed.
    auto onInstall = fields_.onInstall;
    accept();
    if (onInstall) onInstall();
  });
}

bool UpdateDialog::showsNotes() const { return findChild<QLabel*>(QStringLiteral("releaseNotes")) != nullptr; }
