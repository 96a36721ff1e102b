// What the tests of the program's file windows share: answering one as a user does, and a working
// folder that is neither the home folder nor one a test chooses files in.
#pragma once

#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

// Answers a file window: aFile chosen, or the window cancelled when aFile is empty. Returns the
// folder the window opened in (its canonical path).
inline QString AnswerFileWindow(QFileDialog& aWindow, const QString& aFile) {
    const QString folder = QFileInfo(aWindow.directory().absolutePath()).canonicalFilePath();
    if (aFile.isEmpty()) {
        aWindow.reject();
    } else {
        aWindow.selectFile(aFile);
        static_cast<QDialog&>(aWindow).accept();
    }
    return folder;
}

// While it lives the program's working folder is a new empty one, so a window that opens there is
// told apart from one that opens at home or where the user chose a file before.
class TElsewhereWorkingFolder {
public:
    TElsewhereWorkingFolder()
        : fBefore(QDir::currentPath()) {
        QDir::setCurrent(fFolder.path());
    }
    ~TElsewhereWorkingFolder() { QDir::setCurrent(fBefore); }
    TElsewhereWorkingFolder(const TElsewhereWorkingFolder&) = delete;
    TElsewhereWorkingFolder& operator=(const TElsewhereWorkingFolder&) = delete;

private:
    QString fBefore;
    QTemporaryDir fFolder;
};
