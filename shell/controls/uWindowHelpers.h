// Window helpers: one simulated key press on a window, and scaling every window of the program from
// its design resolution to the screen's.
#pragma once

#include <QtCore/qnamespace.h>

class QWidget;

// Posts one press and release of aKey (a Qt::Key) with the modifiers aShift to aWindow (or to the
// widget it hands its keys to, such as a browser view), then runs the pending events. Nothing
// without a window. The program's modifier state is as it was before, afterwards. aExtended has no meaning
// for Qt key events and is accepted for the callers' sake.
void PostKeyExHWND(QWidget* aWindow, int aKey, Qt::KeyboardModifiers aShift, bool aExtended);

// Scales every window of the program by aNumerator / aDenominator (sizes, positions of the
// controls not placed by a layout, fonts set on a control) and centres it on the screen.
void ScaleAllFormsBy(int aNumerator, int aDenominator);
