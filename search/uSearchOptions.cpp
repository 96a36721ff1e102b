/*
 * Reads option definitions from an XML file. Each child of the root element becomes one
 * TSearchOption, whose Load copies its attributes and list texts. TSearchOptions owns the options
 * in file order and finds them by name.
 */
#include "uSearchOptions.h"

#include "uReferenceFile.h"

namespace {
// Collects the text of each child element in order; the element names are not checked, so every
// child counts.
QStringList ChildTexts(const QDomElement& aElement) {
    QStringList texts;
    for (const QDomElement& child : ChildElements(aElement)) {
        texts.append(child.text());
    }
    return texts;
}
} // namespace

void TSearchOption::Load(const QDomElement& aElement) {
    fGroup = aElement.attribute(QStringLiteral("group"));
    fName = aElement.attribute(QStringLiteral("name"));
    fCaption = aElement.attribute(QStringLiteral("caption"));
    fType = aElement.attribute(QStringLiteral("type"));
    fPickListOptions.clear();
    fModifiedValues.clear();
    const QDomElement pickList = aElement.firstChildElement(QStringLiteral("pickList"));
    if (!pickList.isNull()) {
        fPickListOptions = ChildTexts(pickList);
    }
    const QDomElement modifiedValues = aElement.firstChildElement(QStringLiteral("modifiedValues"));
    if (!modifiedValues.isNull()) {
        fModifiedValues = ChildTexts(modifiedValues);
    }
}

void TSearchOptions::Load(const QString& aFileName) {
    const QDomDocument document = ReadXmlFile(aFileName);
    // The options are built in a local list and appended only after the whole document has been
    // walked, so earlier options are never mixed with a part of this file.
    std::vector<std::unique_ptr<TSearchOption>> loaded;
    for (const QDomElement& element : ChildElements(document.documentElement())) {
        auto option = std::make_unique<TSearchOption>();
        option->Load(element);
        loaded.push_back(std::move(option));
    }
    for (auto& option : loaded) {
        fOptions.push_back(std::move(option));
    }
}

// Linear scan in file order, so with duplicate names the earlier option wins.
const TSearchOption* TSearchOptions::GetOptionByName(const QString& aName) const {
    for (const auto& option : fOptions) {
        if (option->Name() == aName) {
            return option.get();
        }
    }
    return nullptr;
}
