// The stored widths of list-view columns, kept in the settings text "ColumnSettings": one line per
// list view, "name=index_width;index_width...", indices ascending.
#pragma once

#include "uVCriticalSection.h"

#include <QString>
#include <QStringList>
#include <map>
#include <vector>

class QSettings;

// The stored column widths of one list view.
class TColumnContainer {
public:
    explicit TColumnContainer(const QString& aName);

    const QString& Name() const { return fName; }
    // The highest index stored, -1 when none.
    int MaxColumnIndex() const;
    // The stored width, or -1 when the index has none.
    int GetColumnWidth(int aColumnIndex) const;
    void SetColumnWidth(int aColumnIndex, int aWidth);

    // Reads "index_width" parts separated by ";" or blanks. Parts that are not two integers are
    // skipped and returned, so the caller can report them; the good parts are kept.
    QStringList FillFromText(const QString& aText);
    // The parts with an index of 0 or more and a width of 0 or more, by ascending index.
    QString ToText() const;

private:
    QString fName;
    std::map<int, int> fColumnWidths;
};

class TColumnsSettings : public TThreadSafeObject {
public:
    static inline const QString kValueName = QStringLiteral("ColumnSettings");

    TColumnsSettings();

    // The width stored for the first list view of exactly that name, or -1.
    int GetColumnWidth(const QString& aListName, int aColumnIndex) const;
    void SetColumnWidth(const QString& aListName, int aColumnIndex, int aWidth);

    // Reads "ColumnSettings" when the open settings hold it, appending one container per line.
    void Load(QSettings& aSettings);
    void Save(QSettings& aSettings) const;

    // Appends the containers of a stored text. Unreadable parts are logged and skipped, so a damaged
    // text never keeps the other settings from loading.
    void LoadFromText(const QString& aText);
    QString SaveToText() const;
    void Clear();

private:
    std::vector<TColumnContainer> fContainers;
};
