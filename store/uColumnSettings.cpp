/*
 * Keeps the stored column widths of list views and turns them to and from the "ColumnSettings"
 * text. Each TColumnContainer holds one list view's name and a map from column index to width.
 * TColumnsSettings keeps the containers in a vector and guards them with its critical section, so
 * lookups, changes, loading and saving can come from several threads. Load parses the text line by
 * line into new containers outside the lock and then appends them under it. Save asks each
 * container for its line.
 */
#include "uColumnSettings.h"

#include "uLogger.h"
#include "uNameValueList.h"
#include "uTextUtils.h"

#include <QRegularExpression>
#include <QSettings>
#include <algorithm>
#include <optional>

namespace {

// Parses base-10 text into an int and gives nothing when Qt reports failure, so "", "12x" or a
// value past the int range all count as unreadable.
std::optional<int> ReadInt(const QString& aText) {
    bool ok = false;
    const int value = aText.toInt(&ok, 10);
    return ok ? std::optional<int>(value) : std::nullopt;
}

} // namespace

TColumnContainer::TColumnContainer(const QString& aName)
    : fName(aName) {}

int TColumnContainer::GetColumnWidth(int aColumnIndex) const {
    const auto found = fColumnWidths.find(aColumnIndex);
    return found == fColumnWidths.end() ? -1 : found->second;
}

int TColumnContainer::MaxColumnIndex() const {
    // The map is sorted by key, so its last entry holds the highest index.
    return fColumnWidths.empty() ? -1 : std::max(fColumnWidths.rbegin()->first, -1);
}

void TColumnContainer::SetColumnWidth(int aColumnIndex, int aWidth) {
    fColumnWidths[aColumnIndex] = aWidth;
}

// Example: "0_120;3_80 x" splits into "0_120", "3_80" and "x"; the first two store widths 120 and
// 80 at indices 0 and 3, and "x" (no "_") is returned. "1_2_3" is returned too, since "2_3" is not
// an integer. A repeated index keeps the last width read.
QStringList TColumnContainer::FillFromText(const QString& aText) {
    static const QRegularExpression separators(QStringLiteral("[;\\s]+"));
    QStringList unreadable;
    for (const QString& part : aText.split(separators, Qt::SkipEmptyParts)) {
        const qsizetype at = part.indexOf(QLatin1Char('_'));
        const auto index = at < 0 ? std::nullopt : ReadInt(part.left(at));
        const auto width = at < 0 ? std::nullopt : ReadInt(part.mid(at + 1));
        if (index && width) {
            SetColumnWidth(*index, *width);
        } else {
            unreadable << part;
        }
    }
    return unreadable;
}

QString TColumnContainer::ToText() const {
    // Only stored indices are visited: a huge index read from a damaged text costs nothing here.
    QStringList parts;
    // Starting at lower_bound(0) skips negative indices, and the width test drops negative widths.
    // For example, {-1:50, 2:-1, 4:90} under "list" gives "list=4_90".
    for (auto it = fColumnWidths.lower_bound(0); it != fColumnWidths.end(); ++it) {
        if (it->second >= 0) {
            parts << QString::number(it->first) + QLatin1Char('_') + QString::number(it->second);
        }
    }
    return fName + QLatin1Char('=') + parts.join(QLatin1Char(';'));
}

TColumnsSettings::TColumnsSettings()
    : TThreadSafeObject(QStringLiteral("TColumnsSettings")) {}

int TColumnsSettings::GetColumnWidth(const QString& aListName, int aColumnIndex) const {
    const TVLock lock(CriticalSection());
    for (const TColumnContainer& container : fContainers) {
        if (container.Name() == aListName) {
            return container.GetColumnWidth(aColumnIndex);
        }
    }
    return -1;
}

void TColumnsSettings::SetColumnWidth(const QString& aListName, int aColumnIndex, int aWidth) {
    const TVLock lock(CriticalSection());
    for (TColumnContainer& container : fContainers) {
        if (container.Name() == aListName) {
            container.SetColumnWidth(aColumnIndex, aWidth);
            return;
        }
    }
    // A list view with no container yet gets one here, so the first width set for a name creates
    // its line.
    fContainers.emplace_back(aListName).SetColumnWidth(aColumnIndex, aWidth);
}

void TColumnsSettings::Load(QSettings& aSettings) {
    if (aSettings.contains(kValueName)) {
        LoadFromText(aSettings.value(kValueName).toString());
    }
}

void TColumnsSettings::Save(QSettings& aSettings) const {
    aSettings.setValue(kValueName, SaveToText());
}

// Lines are parsed into a local vector before the lock is taken, so the critical section is held
// only for the append. Containers are appended, not merged, so a name already present can end up
// twice, and lookups then use the first one.
void TColumnsSettings::LoadFromText(const QString& aText) {
    std::vector<TColumnContainer> loaded;
    QStringList unreadable;
    for (const QString& line : SplitTextLines(aText)) {
        if (line.trimmed().isEmpty()) {
            continue;
        }
        auto [name, value] = SplitNameValue(line);
        // SplitNameValue gives no value for a line it cannot split, and the whole line is reported
        // as unreadable.
        if (!value) {
            unreadable << line;
            continue;
        }
        TColumnContainer& container = loaded.emplace_back(name);
        unreadable << container.FillFromText(*value);
    }
    if (!unreadable.isEmpty()) {
        Logger().Warning(QStringLiteral("Column settings: skipped the unreadable parts \"%1\".")
                             .arg(unreadable.join(QStringLiteral("\", \""))));
    }
    const TVLock lock(CriticalSection());
    for (TColumnContainer& container : loaded) {
        fContainers.push_back(std::move(container));
    }
}

QString TColumnsSettings::SaveToText() const {
    const TVLock lock(CriticalSection());
    QStringList lines;
    for (const TColumnContainer& container : fContainers) {
        lines << container.ToText();
    }
    return JoinTextLines(lines);
}

void TColumnsSettings::Clear() {
    const TVLock lock(CriticalSection());
    fContainers.clear();
}
