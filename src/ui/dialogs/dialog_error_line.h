#pragma once

#include <QColor>
#include <QString>

class QLabel;
class QWidget;

// The error line of a dialog: plain text (it may hold what a server or the system said),
// wrapped, in `color`, hidden until the dialog has something to say.
QLabel* makeDialogErrorLine(QWidget* parent, const QString& objectName, const QColor& color);
