#include "uScriptStringList.h"

#include "uFileUtils.h"
#include "uScriptErrors.h"
#include "uScriptLibrary.h"
#include "uTextUtils.h"

#include <QLocale>

namespace {

[[noreturn]] void ListError(const QString& aMessage) {
    ScriptRaise(QStringLiteral("EStringListError"), aMessage);
}

// Delphi's AnsiQuotedStr: the text between quotes, every quote inside doubled.
QString Quoted(const QString& aText, QChar aQuote) {
    QString result = aText;
    result.replace(aQuote, QString(2, aQuote));
    return aQuote + result + aQuote;
}

} // namespace

TScriptStringList::TScriptStringList()
    : TScriptStringList(ScriptStandardClasses().StringList) {}

TScriptStringList::TScriptStringList(TScriptClassPtr aClass)
    : TScriptObject(std::move(aClass)) {}

TScriptStringList::~TScriptStringList() {
    DropReferences();
}

void TScriptStringList::CheckIndex(int aIndex) const {
    if (aIndex < 0 || aIndex >= Count()) {
        ListError(QStringLiteral("List index out of bounds (%1)").arg(aIndex));
    }
}

const QString& TScriptStringList::Strings(int aIndex) const {
    CheckIndex(aIndex);
    return fItems[size_t(aIndex)].Text;
}

void TScriptStringList::SetStrings(int aIndex, const QString& aText) {
    if (fSorted) {
        ListError(QStringLiteral("Operation not allowed on sorted list"));
    }
    CheckIndex(aIndex);
    fItems[size_t(aIndex)].Text = aText;
}

const TScriptObjectPtr& TScriptStringList::Objects(int aIndex) const {
    CheckIndex(aIndex);
    return fItems[size_t(aIndex)].Object;
}

void TScriptStringList::SetObjects(int aIndex, TScriptObjectPtr aObject) {
    CheckIndex(aIndex);
    std::swap(fItems[size_t(aIndex)].Object, aObject);
    ScriptReleaseObjects({std::move(aObject)});
}

int TScriptStringList::AddObject(const QString& aText, TScriptObjectPtr aObject) {
    int index = Count();
    if (fSorted) {
        if (Find(aText, index)) {
            if (fDuplicates == TScriptDuplicates::Ignore) {
                return index;
            }
            if (fDuplicates == TScriptDuplicates::Error) {
                ListError(QStringLiteral("String list does not allow duplicates"));
            }
        }
    }
    fItems.insert(fItems.begin() + index, TItem{aText, std::move(aObject)});
    return index;
}

void TScriptStringList::InsertObject(int aIndex, const QString& aText, TScriptObjectPtr aObject) {
    if (fSorted) {
        ListError(QStringLiteral("Operation not allowed on sorted list"));
    }
    if (aIndex < 0 || aIndex > Count()) {
        ListError(QStringLiteral("List index out of bounds (%1)").arg(aIndex));
    }
    fItems.insert(fItems.begin() + aIndex, TItem{aText, std::move(aObject)});
}

void TScriptStringList::AddStrings(const TScriptStringList& aOther) {
    const std::vector<TItem> items = aOther.fItems; // the other list may be this one
    for (const TItem& item : items) {
        AddObject(item.Text, item.Object);
    }
}

void TScriptStringList::Assign(const TScriptStringList& aOther) {
    if (&aOther == this) {
        return;
    }
    Clear();
    AddStrings(aOther);
}

void TScriptStringList::Delete(int aIndex) {
    CheckIndex(aIndex);
    TScriptObjectPtr object = std::move(fItems[size_t(aIndex)].Object);
    fItems.erase(fItems.begin() + aIndex);
    ScriptReleaseObjects({std::move(object)});
}

void TScriptStringList::Clear() {
    DropReferences();
    fItems.clear();
}

void TScriptStringList::Exchange(int aIndex1, int aIndex2) {
    CheckIndex(aIndex1);
    CheckIndex(aIndex2);
    std::swap(fItems[size_t(aIndex1)], fItems[size_t(aIndex2)]);
}

void TScriptStringList::Move(int aCurIndex, int aNewIndex) {
    if (aCurIndex == aNewIndex) {
        return;
    }
    CheckIndex(aCurIndex);
    CheckIndex(aNewIndex);
    TItem item = std::move(fItems[size_t(aCurIndex)]);
    fItems.erase(fItems.begin() + aCurIndex);
    fItems.insert(fItems.begin() + aNewIndex, std::move(item));
}

bool TScriptStringList::SameText(const QString& aLeft, const QString& aRight) const {
    return aLeft.compare(aRight, fCaseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive) == 0;
}

int TScriptStringList::IndexOf(const QString& aText) const {
    if (fSorted) {
        int index = 0;
        return Find(aText, index) ? index : -1;
    }
    for (int i = 0; i < Count(); ++i) {
        if (SameText(fItems[size_t(i)].Text, aText)) {
            return i;
        }
    }
    return -1;
}

int TScriptStringList::IndexOfName(const QString& aName) const {
    for (int i = 0; i < Count(); ++i) {
        const QString& text = fItems[size_t(i)].Text;
        const qsizetype separator = text.indexOf(fNameValueSeparator);
        if (separator >= 0 && SameText(text.left(separator), aName)) {
            return i;
        }
    }
    return -1;
}

int TScriptStringList::IndexOfObject(const TScriptObject* aObject) const {
    for (int i = 0; i < Count(); ++i) {
        if (fItems[size_t(i)].Object.get() == aObject) {
            return i;
        }
    }
    return -1;
}

int TScriptStringList::CompareStrings(const QString& aLeft, const QString& aRight) const {
    if (!fCollator) {
        fCollator = std::make_unique<QCollator>(QLocale(QLocale::English, QLocale::UnitedStates));
        fCollator->setCaseSensitivity(fCaseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive);
    }
    return fCollator->compare(aLeft, aRight);
}

bool TScriptStringList::Find(const QString& aText, int& aIndex) const {
    bool found = false;
    int low = 0;
    int high = Count() - 1;
    while (low <= high) {
        const int middle = (low + high) / 2;
        const int comparison = CompareStrings(fItems[size_t(middle)].Text, aText);
        if (comparison < 0) {
            low = middle + 1;
        } else {
            high = middle - 1;
            if (comparison == 0) {
                found = true;
                if (fDuplicates != TScriptDuplicates::Accept) {
                    low = middle;
                }
            }
        }
    }
    aIndex = low;
    return found;
}

// The partition scheme Delphi's list uses, so lines that compare equal end in the same order.
void TScriptStringList::QuickSort(int aLow, int aHigh) {
    int low = aLow;
    do {
        int i = low;
        int j = aHigh;
        int pivot = (low + aHigh) / 2;
        do {
            while (CompareStrings(fItems[size_t(i)].Text, fItems[size_t(pivot)].Text) < 0) {
                ++i;
            }
            while (CompareStrings(fItems[size_t(j)].Text, fItems[size_t(pivot)].Text) > 0) {
                --j;
            }
            if (i <= j) {
                if (i != j) {
                    std::swap(fItems[size_t(i)], fItems[size_t(j)]);
                }
                if (pivot == i) {
                    pivot = j;
                } else if (pivot == j) {
                    pivot = i;
                }
                ++i;
                --j;
            }
        } while (i <= j);
        if (low < j) {
            QuickSort(low, j);
        }
        low = i;
    } while (low < aHigh);
}

void TScriptStringList::Sort() {
    if (Count() > 1) {
        QuickSort(0, Count() - 1);
    }
}

void TScriptStringList::SetSorted(bool aSorted) {
    if (aSorted && !fSorted) {
        Sort();
    }
    fSorted = aSorted;
}

void TScriptStringList::SetCaseSensitive(bool aCaseSensitive) {
    if (aCaseSensitive != fCaseSensitive) {
        fCaseSensitive = aCaseSensitive;
        fCollator.reset();
        if (fSorted) {
            Sort();
        }
    }
}

QString TScriptStringList::Names(int aIndex) const {
    const QString& text = Strings(aIndex);
    const qsizetype separator = text.indexOf(fNameValueSeparator);
    return separator < 0 ? QString() : text.left(separator);
}

QString TScriptStringList::ValueFromIndex(int aIndex) const {
    const QString& text = Strings(aIndex);
    const qsizetype separator = text.indexOf(fNameValueSeparator);
    return separator < 0 ? QString() : text.mid(separator + 1);
}

QString TScriptStringList::Values(const QString& aName) const {
    const int index = IndexOfName(aName);
    return index < 0 ? QString() : ValueFromIndex(index);
}

void TScriptStringList::SetValues(const QString& aName, const QString& aValue) {
    const int index = IndexOfName(aName);
    if (aValue.isEmpty()) {
        if (index >= 0) {
            Delete(index);
        }
        return;
    }
    const QString line = aName + fNameValueSeparator + aValue;
    if (index < 0) {
        Add(line);
    } else {
        fItems[size_t(index)].Text = line;
    }
}

qint64 TScriptStringList::CharacterCount() const {
    qint64 count = 0;
    for (const TItem& item : fItems) {
        count += item.Text.size();
    }
    return count;
}

QString TScriptStringList::Text() const {
    QStringList lines;
    lines.reserve(Count());
    for (const TItem& item : fItems) {
        lines.append(item.Text);
    }
    return JoinTextLines(lines);
}

void TScriptStringList::SetText(const QString& aText) {
    Clear();
    for (const QString& line : SplitTextLines(aText)) {
        Add(line);
    }
}

QString TScriptStringList::DelimitedWith(QChar aDelimiter, QChar aQuote, bool aStrict) const {
    if (Count() == 1 && fItems[0].Text.isEmpty()) {
        return QString(2, aQuote);
    }
    QStringList parts;
    for (const TItem& item : fItems) {
        bool quote = false;
        for (const QChar c : item.Text) {
            if (c == aQuote || c == aDelimiter || c.unicode() == 0 || (!aStrict && c.unicode() <= ' ')) {
                quote = true;
                break;
            }
        }
        parts.append(quote ? Quoted(item.Text, aQuote) : item.Text);
    }
    return parts.join(aDelimiter);
}

void TScriptStringList::SetDelimitedWith(const QString& aText, QChar aDelimiter, QChar aQuote, bool aStrict) {
    Clear();
    // Unless the delimiter is strict, every character up to the blank, NUL included, separates
    // items. The item scan stops at exactly the characters the blank skip passes over (or at the
    // delimiter, which the turn then steps over), so each turn moves on by at least one character.
    const auto isBlank = [aStrict](QChar aChar) { return !aStrict && aChar.unicode() <= ' '; };
    qsizetype p = 0;
    const qsizetype n = aText.size();
    const auto skipBlanks = [&] {
        while (p < n && isBlank(aText.at(p))) {
            ++p;
        }
    };
    skipBlanks();
    while (p < n) {
        QString item;
        if (aText.at(p) == aQuote) {
            ++p;
            for (; p < n; ++p) {
                if (aText.at(p) == aQuote) {
                    if (p + 1 < n && aText.at(p + 1) == aQuote) {
                        item += aQuote;
                        ++p;
                        continue;
                    }
                    ++p;
                    break;
                }
                item += aText.at(p);
            }
        } else {
            const qsizetype start = p;
            while (p < n && aText.at(p) != aDelimiter && !isBlank(aText.at(p))) {
                ++p;
            }
            item = aText.mid(start, p - start);
        }
        Add(item);
        skipBlanks();
        if (p < n && aText.at(p) == aDelimiter) {
            if (p + 1 >= n) {
                Add(QString());
            }
            ++p;
            skipBlanks();
        }
    }
}

QString TScriptStringList::DelimitedText() const {
    return DelimitedWith(fDelimiter, fQuoteChar, fStrictDelimiter);
}

void TScriptStringList::SetDelimitedText(const QString& aText) {
    SetDelimitedWith(aText, fDelimiter, fQuoteChar, fStrictDelimiter);
}

QString TScriptStringList::CommaText() const {
    return DelimitedWith(QLatin1Char(','), QLatin1Char('"'), false);
}

void TScriptStringList::SetCommaText(const QString& aText) {
    SetDelimitedWith(aText, QLatin1Char(','), QLatin1Char('"'), false);
}

void TScriptStringList::LoadFromFile(const QString& aFileName) {
    QString text;
    try {
        text = LoadStringFromFile(aFileName);
    } catch (const Exception& e) {
        ScriptRaise(QStringLiteral("EFOpenError"), e.Message());
    }
    SetText(text);
}

void TScriptStringList::SaveToFile(const QString& aFileName) const {
    QStringList lines;
    for (const TItem& item : fItems) {
        lines.append(item.Text);
    }
    try {
        SaveStringToFile(JoinTextLines(lines), aFileName);
    } catch (const Exception& e) {
        ScriptRaise(QStringLiteral("EFCreateError"), e.Message());
    }
}

void TScriptStringList::TakeHeldObjects(std::vector<TScriptObjectPtr>& aInto) {
    for (TItem& item : fItems) {
        if (item.Object) {
            aInto.push_back(std::move(item.Object));
        }
    }
}

void TScriptStringList::OnFree() {
    Clear();
}
