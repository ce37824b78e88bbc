#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QRectF>

#include "core/media/media_service.h"

class QPainter;

// The one catalogue of the app's painted line icons: one name per drawing, drawn as vectors on a
// 24 x 24 grid so they need no icon font or theme. Pixmaps and icons are cached by name, colour,
// size and device pixel ratio (UI thread only); a theme change asks again with the new colour.
class Icons {
 public:
  enum class Name {
    // window and menus
    search,
    refresh,
    settings,
    lightMode,
    darkMode,
    expandMore,
    expandLess,
    moreVert,
    list,
    clock,
    close,
    back,
    plus,
    warning,
    edit,
    quote,
    globe,
    bin,
    copy,
    download,
    // memo parts
    link,
    attach,
    article,
    event,
    place,
    quoteArrow,
    // security
    lock,         // filled body with a keyhole
    lockOutline,  // outlined body
    lockOpen,
    // media
    image,
    brokenImage,
    videocam,
    musicNote,
    mic,
    play,
    pause,
    fullscreen,
    openInFull,
    openInNew,
    // file kinds
    filePdf,
    fileDocument,
    fileTable,
    fileSlides,
    fileCompressed,
    fileOther,
    fileFilled,
    // timeline markers
    circle,
    diamond,
    layers,
    // settings page
    person,
    accountFilled,
    sync,
    photoLibrary,
    moreHoriz,
    info,
    cleaning,
    policy,
    gavel,
    bug,
    chevronRight,
    check,
    checkCircle,
    textFields,
    sweep,
    login,
    logout,
    cloudOff,
    cloudQueue,
    cloudDone,
    stop,
    android,
    phone,
    laptop,
    desktop,
    computer,
    devices,
  };

  Icons() = delete;

  // Draws `name` filling the square `box`; the painter is left as it was.
  static void paint(QPainter& painter, Name name, const QRectF& box, const QColor& color);
  // A transparent `size` x `size` (logical) pixmap at `dpr`; cached.
  static QPixmap pixmap(Name name, const QColor& color, int size, qreal dpr = 1.0);
  // An icon holding the 1x and 2x pixmaps; cached.
  static QIcon icon(Name name, const QColor& color, int size = 24);
  // The drawing for a file kind.
  static Name forFileKind(MediaService::FileIcon kind);
};
