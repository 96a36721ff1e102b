// Small lookups and routines the main window and its dialogs share: the status bar's one-text mode,
// finding a tool-bar command by its caption, captions written with accelerator marks, and an edit
// that selects its text when it gets the focus.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class QAction;
class QLineEdit;
class QStatusBar;

// Shows aMsg as the status bar's only text: the bar's own panels (the widgets added with addWidget)
// give way to it until the message is cleared.
void ShowStatusBarMessage(QStatusBar& aStatusBar, const QString& aMsg);

// The first of aActions whose text, with every "&" removed, equals one of aCaptions; nullptr when
// none does.
QAction* FindActionClientByCaption(const QList<QAction*>& aActions, const QStringList& aCaptions);

// A caption as a label shows it: "&&" is one "&", and a single "&" (the accelerator mark) goes.
QString StripAccelChars(const QString& aCaption);

// From now on aEdit selects its whole text when it gets the focus by a click or from the program
// (Tab already does so), so that what the user types replaces it; the first click into it after the
// program gave it the focus selects its text too, and a further click places the cursor, as in a
// browser's address bar. Coming back to the window or from a menu leaves the cursor where it was,
// in the middle of an edit.
void SelectTextOnFocus(QLineEdit& aEdit);
