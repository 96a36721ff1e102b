/*
 * Remembers, for each kind of file, the folder of the last file chosen in a file dialog, under
 * "LastFolder" followed by the kind, and starts the next dialog of that kind there. Each chooser
 * reads the folder before its dialog opens and writes it after; a cancelled dialog leaves it as it
 * was.
 */
#include "uFileWindows.h"

#include "uSettings.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QSettings>

namespace {

QString SettingName(const QString& aKind) {
    return QStringLiteral("LastFolder") + aKind;
}

} // namespace

QString FileWindowFolder(const QString& aKind) {
    const QString remembered = OpenSettingsKey()->value(SettingName(aKind)).toString();
    // A stored path that is relative or is no longer a folder falls back to the home folder.
    if (!remembered.isEmpty() && QFileInfo(remembered).isAbsolute() && QFileInfo(remembered).isDir()) {
        return remembered;
    }
    return QDir::homePath();
}

void RememberFileWindowFolder(const QString& aKind, const QString& aChosenFile) {
    if (aChosenFile.isEmpty()) {
        return;
    }
    const auto settings = OpenSettingsKey();
    // The folder is stored, not the file: "/home/u/a.csv" stores "/home/u". sync writes it at
    // once.
    settings->setValue(SettingName(aKind), QFileInfo(aChosenFile).absolutePath());
    settings->sync();
}

QString ChooseSaveFileName(QWidget* aParent, const QString& aCaption, const QString& aFilter,
                           const QString& aKind) {
    const QString chosen = QFileDialog::getSaveFileName(aParent, aCaption, FileWindowFolder(aKind), aFilter);
    RememberFileWindowFolder(aKind, chosen);
    return chosen;
}

QString ChooseOpenFileName(QWidget* aParent, const QString& aCaption, const QString& aFilter,
                           const QString& aKind) {
    const QString chosen = QFileDialog::getOpenFileName(aParent, aCaption, FileWindowFolder(aKind), aFilter);
    RememberFileWindowFolder(aKind, chosen);
    return chosen;
}

QStringList ChooseOpenFileNames(QWidget* aParent, const QString& aCaption, const QString& aFilter,
                                const QString& aKind) {
    const QStringList chosen =
        QFileDialog::getOpenFileNames(aParent, aCaption, FileWindowFolder(aKind), aFilter);
    if (!chosen.isEmpty()) {
        // The first file's folder stands for the whole selection.
        RememberFileWindowFolder(aKind, chosen.constFirst());
    }
    return chosen;
}
