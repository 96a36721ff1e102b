// The program's file windows open in the folder where the user last chose a file of the same kind,
// kept in the program key, or else in the home folder; never in the working folder, which is only
// wherever the program happened to be started from.
#pragma once

#include <QString>
#include <QStringList>

class QWidget;

// The folder a file window for aKind starts in: the one remembered for aKind while it still
// exists, else the home folder.
QString FileWindowFolder(const QString& aKind);
// Remembers the folder of aChosenFile for the next file window of aKind; an empty name (the window
// was cancelled) changes nothing.
void RememberFileWindowFolder(const QString& aKind, const QString& aChosenFile);

// The save and open windows of aKind: they start in FileWindowFolder and remember the folder of the
// file chosen. Empty when cancelled.
QString ChooseSaveFileName(QWidget* aParent, const QString& aCaption, const QString& aFilter,
                           const QString& aKind);
QString ChooseOpenFileName(QWidget* aParent, const QString& aCaption, const QString& aFilter,
                           const QString& aKind);
// The open window of aKind where several files may be chosen.
QStringList ChooseOpenFileNames(QWidget* aParent, const QString& aCaption, const QString& aFilter,
                                const QString& aKind);
