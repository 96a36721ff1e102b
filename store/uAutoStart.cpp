/*
 * Reads, writes and removes a single desktop autostart file. Its [Desktop Entry] group may carry a
 * user key that names the program user the entry starts for. GetAutoStartEntry and
 * SetAutoStartEntry both parse the file with ReadEntry first, and SetAutoStartEntry then removes
 * or rewrites the whole file. Values are escaped with DesktopEscapeValue on writing and unescaped
 * with DesktopUnescapeValue on reading. The Exec value is built from arguments quoted by
 * DesktopExecArgument.
 */
#include "uAutoStart.h"

#include "uExceptions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <optional>

namespace {

// The value of this key is the program user the entry belongs to; an entry without it belongs to
// no particular user.
const QString kUserKey = QStringLiteral("X-Quorvane-User");

// The defaults (not existing, not disabled, no user) also stand for a file that cannot be opened.
struct TEntry {
    bool Exists = false;
    bool Disabled = false;
    std::optional<QString> User;
};

// Only keys inside the [Desktop Entry] group count, and lines without "=" are skipped. A later
// user line replaces an earlier one. Values must match exactly, so Hidden=True does not disable
// the entry.
TEntry ReadEntry() {
    TEntry entry;
    QFile file(AutoStartEntryPath());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return entry;
    }
    // A file that opens counts as existing even when it holds no keys.
    entry.Exists = true;
    bool inMainGroup = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            // Any other group header stops key reading until the next header.
            inMainGroup = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        const qsizetype at = line.indexOf(QLatin1Char('='));
        if (!inMainGroup || at < 0) {
            continue;
        }
        const QString key = line.left(at).trimmed();
        const QString value = DesktopUnescapeValue(line.mid(at + 1).trimmed());
        if (key == kUserKey) {
            entry.User = value;
        } else if ((key == QLatin1String("Hidden") && value == QLatin1String("true")) ||
                   (key == QLatin1String("X-GNOME-Autostart-enabled") && value == QLatin1String("false"))) {
            entry.Disabled = true;
        }
    }
    return entry;
}

// A missing file is not an error; only a failed removal raises.
void RemoveEntry() {
    QFile file(AutoStartEntryPath());
    if (file.exists() && !file.remove()) {
        throw Exception(QStringLiteral("Could not remove the autostart entry \"%1\": %2")
                            .arg(file.fileName(), file.errorString()));
    }
}

} // namespace

QString AutoStartEntryPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/autostart/quorvane.desktop");
}

bool GetAutoStartEntry(const QString& aUserName) {
    const TEntry entry = ReadEntry();
    // With no user key the entry matches every user name.
    return entry.Exists && !entry.Disabled && (!entry.User || *entry.User == aUserName);
}

// The file is read once up front, so every check below sees its state from before any removal.
// Turning the entry on for one user also replaces another user's entry, because the whole file is
// rewritten.
void SetAutoStartEntry(const QString& aUserName, bool aOn, const QString& aProgram) {
    const TEntry entry = ReadEntry();
    // An entry for no particular user always goes first, so at most one entry starts the program.
    if (entry.Exists && !entry.User) {
        RemoveEntry();
    }
    if (!aOn) {
        if (entry.User && *entry.User == aUserName) {
            RemoveEntry();
        }
        return;
    }
    const QString path = AutoStartEntryPath();
    // Creates the autostart folder when it is absent; otherwise the save could not open.
    QDir().mkpath(QFileInfo(path).absolutePath());
    // There are two layers of quoting: each argument is quoted for Exec, then the whole line is
    // escaped as a value. For example, the user name a\b becomes "a\\b" after quoting and "a\\\\b"
    // in the file.
    const QString exec =
        DesktopExecArgument(aProgram) + QStringLiteral(" -u ") + DesktopExecArgument(aUserName);
    const QString text = QStringLiteral("[Desktop Entry]\n"
                                        "Type=Application\n"
                                        "Name=Quorvane\n"
                                        "Exec=%1\n"
                                        "Terminal=false\n"
                                        "%2=%3\n")
                             .arg(DesktopEscapeValue(exec), kUserKey, DesktopEscapeValue(aUserName));
    // QSaveFile writes to a temporary file and replaces the entry only on commit, so a failure
    // leaves the old entry as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit()) {
        throw Exception(
            QStringLiteral("Could not write the autostart entry \"%1\": %2").arg(path, file.errorString()));
    }
}

QString DesktopExecArgument(const QString& aArgument) {
    // Example: 50%"x becomes "50%%\"x", with the surrounding quotes added.
    QString quoted = QStringLiteral("\"");
    for (const QChar c : aArgument) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') ||
            c == QLatin1Char('\\')) {
            quoted += QLatin1Char('\\');
        } else if (c == QLatin1Char('%')) {
            // A lone "%" would start a field code.
            quoted += QLatin1Char('%');
        }
        quoted += c;
    }
    return quoted + QLatin1Char('"');
}

// Only the first character and the run of trailing blanks become \s, while inner blanks stay.
// Example: "  a " gives "\s a\s", which the trimming in ReadEntry leaves intact.
QString DesktopEscapeValue(const QString& aValue) {
    // Blanks at either end would be taken for padding around the value.
    qsizetype lastKept = aValue.size() - 1;
    while (lastKept >= 0 && aValue.at(lastKept) == QLatin1Char(' ')) {
        --lastKept;
    }
    QString escaped;
    for (qsizetype i = 0; i < aValue.size(); ++i) {
        const QChar c = aValue.at(i);
        if (c == QLatin1Char('\\')) {
            escaped += QStringLiteral("\\\\");
        } else if (c == QLatin1Char('\n')) {
            escaped += QStringLiteral("\\n");
        } else if (c == QLatin1Char('\r')) {
            escaped += QStringLiteral("\\r");
        } else if (c == QLatin1Char('\t')) {
            escaped += QStringLiteral("\\t");
        } else if (c == QLatin1Char(' ') && (i == 0 || i > lastKept)) {
            escaped += QStringLiteral("\\s");
        } else {
            escaped += c;
        }
    }
    return escaped;
}

QString DesktopUnescapeValue(const QString& aValue) {
    QString plain;
    for (qsizetype i = 0; i < aValue.size(); ++i) {
        const QChar c = aValue.at(i);
        if (c != QLatin1Char('\\') || i + 1 == aValue.size()) {
            plain += c;
            continue;
        }
        const QChar next = aValue.at(++i);
        switch (next.unicode()) {
        case 's':
            plain += QLatin1Char(' ');
            break;
        case 'n':
            plain += QLatin1Char('\n');
            break;
        case 'r':
            plain += QLatin1Char('\r');
            break;
        case 't':
            plain += QLatin1Char('\t');
            break;
        case '\\':
            plain += QLatin1Char('\\');
            break;
        default:
            plain += QLatin1Char('\\');
            plain += next;
        }
    }
    return plain;
}
