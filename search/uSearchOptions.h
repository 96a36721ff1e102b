// Search options defined by data rather than code (the Craigslist category options): their
// definitions, read once at start-up from "SearchOptions.cur", become typed properties of a search
// when a ticked category offers them.
#pragma once

#include "uPropType.h"

#include <QDomElement>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class TSearchOption {
public:
    TSearchOption() = default;

    // Reads the attributes "group", "name", "caption" and "type" (absent ones give an empty text),
    // then the texts of the children of "pickList" and "modifiedValues", each list emptied first.
    void Load(const QDomElement& aElement);

    const QString& Group() const { return fGroup; }
    const QString& Name() const { return fName; }
    const QString& Caption() const { return fCaption; }
    const QString& Type() const { return fType; }
    // The type named by the "type" attribute (any case), or -1 when it names none.
    int PropType() const { return PropTypeFromName(fType); }
    // Copies of the lists.
    QStringList PickListOptions() const { return fPickListOptions; }
    QStringList ModifiedValues() const { return fModifiedValues; }

private:
    QString fGroup;
    QString fName;
    QString fCaption;
    QString fType;
    QStringList fPickListOptions;
    QStringList fModifiedValues;
};

// The options of the file in file order. Read-only once loaded, so any thread may read it.
class TSearchOptions {
public:
    TSearchOptions() = default;
    TSearchOptions(const TSearchOptions&) = delete;
    TSearchOptions& operator=(const TSearchOptions&) = delete;

    // Appends one option per child element of the document element, in order (the element names are
    // not examined). Raises when the file cannot be read or is not well-formed XML; nothing is
    // appended then.
    void Load(const QString& aFileName);

    // The first option whose name equals aName exactly (case matters), or nullptr.
    const TSearchOption* GetOptionByName(const QString& aName) const;

    const std::vector<std::unique_ptr<TSearchOption>>& Options() const { return fOptions; }
    std::size_t Count() const { return fOptions.size(); }

private:
    std::vector<std::unique_ptr<TSearchOption>> fOptions;
};
