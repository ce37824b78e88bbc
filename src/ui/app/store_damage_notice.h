#pragma once

class QWidget;

// Tells the user, once a start, that opening the store found damaged bytes in a box file: how
// many entries were kept and where the damaged bytes were put. A message bar in `window`, shown
// longer than usual; nothing when the store was whole or the notice was already given.
void showStoreDamageNotice(QWidget* window);
