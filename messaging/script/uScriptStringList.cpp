#include "uScriptStringList.h"

#include "uFileUtils.h"
#include "uScriptCollate.h"
#include "uScriptErrors.h"
#include "uScriptLibrary.h"
#include "uScriptLimits.h"
#include "uScriptRuntime.h"
#include "uScriptText.h"
#include "uTextUtils.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// What one line takes beside its text: the list's entry (a text and an object pointer) and the
// allocator's share.
constexpr qint64 kLineBytes = qint64(sizeof(QString) + sizeof(TScriptObjectPtr)) + 16;

[[noreturn]] void ListError(const QString& aMessage) {
    ScriptRaise(QStringLiteral("EStringListError"), aMessage);
}

[[noreturn]] void OpenError(const QString& aFileName, const QString& aWhy) {
    ScriptRaise(QStringLiteral("EFOpenError"),
                QStringLiteral("Cannot open file \"%1\". %2").arg(aFileName, aWhy));
}

// Bytes read from a file at a time.
constexpr qsizetype kReadPiece = qsizetype{1} << 16;

void Work(TScriptRun* aRun, qint64 aUnits) {
    if (aRun) {
        aRun->Work(aUnits);
    }
}

void Reserve(TScriptRun* aRun, qint64 aBytes) {
    if (aRun) {
        aRun->Reserve(aBytes);
    }
}

void CheckLength(TScriptRun* aRun, qint64 aLength) {
    if (aRun) {
        aRun->CheckStringLength(aLength);
    } else {
        ScriptCheckStringLength(aLength);
    }
}

// Delphi's AnsiQuotedStr: the text between quotes, every quote inside doubled, added to aInto.
void AppendQuoted(TScriptTextBuilder& aInto, QStringView aText, QChar aQuote) {
    aInto.Append(aQuote);
    qsizetype done = 0;
    for (qsizetype quote = aText.indexOf(aQuote); quote >= 0; quote = aText.indexOf(aQuote, done)) {
        aInto.Append(aText.sliced(done, quote + 1 - done));
        aInto.Append(aQuote);
        done = quote + 1;
    }
    aInto.Append(aText.sliced(done));
    aInto.Append(aQuote);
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

int TScriptStringList::AddObject(const QString& aText, TScriptObjectPtr aObject, TScriptRun* aRun) {
    int index = Count();
    if (fSorted) {
        if (Find(aText, index, aRun)) {
            if (fDuplicates == TScriptDuplicates::Ignore) {
                return index;
            }
            if (fDuplicates == TScriptDuplicates::Error) {
                ListError(QStringLiteral("String list does not allow duplicates"));
            }
        }
    }
    InsertItem(index, aText, std::move(aObject), aRun);
    return index;
}

void TScriptStringList::InsertObject(int aIndex, const QString& aText, TScriptObjectPtr aObject,
                                     TScriptRun* aRun) {
    if (fSorted) {
        ListError(QStringLiteral("Operation not allowed on sorted list"));
    }
    if (aIndex < 0 || aIndex > Count()) {
        ListError(QStringLiteral("List index out of bounds (%1)").arg(aIndex));
    }
    InsertItem(aIndex, aText, std::move(aObject), aRun);
}

void TScriptStringList::InsertItem(int aIndex, const QString& aText, TScriptObjectPtr aObject,
                                   TScriptRun* aRun) {
    if (qint64(fItems.size()) >= kScriptMaxListCount) {
        ScriptRaiseOutOfMemory();
    }
    if (aRun) {
        qint64 bytes = kLineBytes;
        if (fItems.size() == fItems.capacity()) {
            // The lines move to a block twice as large while the old one is still held.
            bytes += 2 * qint64(fItems.capacity() + 1) * qint64(sizeof(TItem));
        }
        aRun->Reserve(bytes);
        if (++fAddedSinceCheck >= kScriptItemsPerCheck) {
            fAddedSinceCheck = 0;
            aRun->Checkpoint();
        }
        // The lines after it move up one place.
        aRun->Work(Count() - aIndex);
    }
    fItems.insert(fItems.begin() + aIndex, TItem{aText, std::move(aObject)});
}

void TScriptStringList::AddStrings(const TScriptStringList& aOther, TScriptRun* aRun) {
    Reserve(aRun, qint64(aOther.fItems.size()) * qint64(sizeof(TItem)));
    const std::vector<TItem> items = aOther.fItems; // the other list may be this one
    for (const TItem& item : items) {
        AddObject(item.Text, item.Object, aRun);
    }
}

void TScriptStringList::Assign(const TScriptStringList& aOther, TScriptRun* aRun) {
    if (&aOther == this) {
        return;
    }
    Clear();
    AddStrings(aOther, aRun);
}

void TScriptStringList::Delete(int aIndex, TScriptRun* aRun) {
    CheckIndex(aIndex);
    // The lines after it move down one place.
    Work(aRun, Count() - aIndex);
    TScriptObjectPtr object = std::move(fItems[size_t(aIndex)].Object);
    fItems.erase(fItems.begin() + aIndex);
    ScriptReleaseObjects({std::move(object)});
}

void TScriptStringList::Clear(TScriptRun* aRun) {
    Work(aRun, kScriptItemWork * Count());
    DropReferences();
    fItems.clear();
}

void TScriptStringList::Exchange(int aIndex1, int aIndex2) {
    CheckIndex(aIndex1);
    CheckIndex(aIndex2);
    std::swap(fItems[size_t(aIndex1)], fItems[size_t(aIndex2)]);
}

void TScriptStringList::Move(int aCurIndex, int aNewIndex, TScriptRun* aRun) {
    if (aCurIndex == aNewIndex) {
        return;
    }
    CheckIndex(aCurIndex);
    CheckIndex(aNewIndex);
    // The lines after each place move.
    Work(aRun, 2 * qint64(Count()) - aCurIndex - aNewIndex);
    TItem item = std::move(fItems[size_t(aCurIndex)]);
    fItems.erase(fItems.begin() + aCurIndex);
    fItems.insert(fItems.begin() + aNewIndex, std::move(item));
}

bool TScriptStringList::Equals(const TScriptStringList& aOther, TScriptRun* aRun) const {
    if (Count() != aOther.Count()) {
        return false;
    }
    for (int i = 0; i < Count(); ++i) {
        Work(aRun, kScriptItemWork);
        if (!ScriptSameTexts(fItems[size_t(i)].Text, aOther.fItems[size_t(i)].Text, TScriptCase::Sensitive,
                             aRun)) {
            return false;
        }
    }
    return true;
}

bool TScriptStringList::SameText(QStringView aLeft, QStringView aRight, TScriptRun* aRun) const {
    return ScriptSameTexts(aLeft, aRight, fCaseSensitive ? TScriptCase::Sensitive : TScriptCase::Folded,
                           aRun);
}

int TScriptStringList::IndexOf(const QString& aText, TScriptRun* aRun) const {
    if (fSorted) {
        int index = 0;
        return Find(aText, index, aRun) ? index : -1;
    }
    for (int i = 0; i < Count(); ++i) {
        Work(aRun, kScriptItemWork);
        if (SameText(fItems[size_t(i)].Text, aText, aRun)) {
            return i;
        }
    }
    return -1;
}

int TScriptStringList::IndexOfName(const QString& aName, TScriptRun* aRun) const {
    for (int i = 0; i < Count(); ++i) {
        const QString& text = fItems[size_t(i)].Text;
        // The name is only as long as the text before its separator: no longer one is looked for.
        const qsizetype separator =
            QStringView(text).first(std::min(text.size(), aName.size() + 1)).indexOf(fNameValueSeparator);
        Work(aRun, kScriptItemWork + std::min(text.size(), aName.size() + 1));
        if (separator == aName.size() && SameText(QStringView(text).first(separator), aName, aRun)) {
            return i;
        }
    }
    return -1;
}

int TScriptStringList::IndexOfObject(const TScriptObject* aObject, TScriptRun* aRun) const {
    for (int i = 0; i < Count(); ++i) {
        Work(aRun, kScriptItemWork);
        if (fItems[size_t(i)].Object.get() == aObject) {
            return i;
        }
    }
    return -1;
}

int TScriptStringList::CompareStrings(const QString& aLeft, const QString& aRight, TScriptRun* aRun) const {
    return ScriptCollate(aLeft, aRight, fCaseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive, aRun);
}

bool TScriptStringList::Find(const QString& aText, int& aIndex, TScriptRun* aRun) const {
    bool found = false;
    int low = 0;
    int high = Count() - 1;
    while (low <= high) {
        const int middle = low + (high - low) / 2;
        Work(aRun, kScriptItemWork);
        const int comparison = CompareStrings(fItems[size_t(middle)].Text, aText, aRun);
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

// The partition scheme Delphi's list uses, so lines that compare equal end in the same order. The
// two parts of a partition are sorted apart, so which comes first changes nothing: the smaller is
// sorted by recursion and the larger in the loop, which keeps the recursion to log2 of the count
// however the lines lie.
void TScriptStringList::QuickSort(int aLow, int aHigh, TScriptRun* aRun, qint64& aComparisons) {
    const auto compare = [&](int aLeft, int aRight) {
        if (aRun && ++aComparisons % kScriptItemsPerCheck == 0) {
            aRun->Checkpoint();
        }
        return CompareStrings(fItems[size_t(aLeft)].Text, fItems[size_t(aRight)].Text, aRun);
    };
    int low = aLow;
    int high = aHigh;
    while (low < high) {
        int i = low;
        int j = high;
        int pivot = low + (high - low) / 2;
        do {
            while (compare(i, pivot) < 0) {
                ++i;
            }
            while (compare(j, pivot) > 0) {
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
        if (j - low < high - i) {
            if (low < j) {
                QuickSort(low, j, aRun, aComparisons);
            }
            low = i;
        } else {
            if (i < high) {
                QuickSort(i, high, aRun, aComparisons);
            }
            high = j;
        }
    }
}

void TScriptStringList::Sort(TScriptRun* aRun) {
    if (Count() > 1) {
        qint64 comparisons = 0;
        QuickSort(0, Count() - 1, aRun, comparisons);
    }
}

void TScriptStringList::SetSorted(bool aSorted, TScriptRun* aRun) {
    if (aSorted && !fSorted) {
        Sort(aRun);
    }
    fSorted = aSorted;
}

void TScriptStringList::SetCaseSensitive(bool aCaseSensitive, TScriptRun* aRun) {
    if (aCaseSensitive != fCaseSensitive) {
        fCaseSensitive = aCaseSensitive;
        if (fSorted) {
            Sort(aRun);
        }
    }
}

QString TScriptStringList::Names(int aIndex, TScriptRun* aRun) const {
    const QString& text = Strings(aIndex);
    const qsizetype separator = text.indexOf(fNameValueSeparator);
    Work(aRun, text.size());
    if (separator < 0) {
        return QString();
    }
    CheckLength(aRun, separator);
    return text.left(separator);
}

QString TScriptStringList::ValueFromIndex(int aIndex, TScriptRun* aRun) const {
    const QString& text = Strings(aIndex);
    const qsizetype separator = text.indexOf(fNameValueSeparator);
    Work(aRun, text.size());
    if (separator < 0) {
        return QString();
    }
    CheckLength(aRun, text.size() - separator - 1);
    return text.mid(separator + 1);
}

QString TScriptStringList::Values(const QString& aName, TScriptRun* aRun) const {
    const int index = IndexOfName(aName, aRun);
    return index < 0 ? QString() : ValueFromIndex(index, aRun);
}

void TScriptStringList::SetValues(const QString& aName, const QString& aValue, TScriptRun* aRun) {
    const int index = IndexOfName(aName, aRun);
    if (aValue.isEmpty()) {
        if (index >= 0) {
            Delete(index, aRun);
        }
        return;
    }
    CheckLength(aRun, qint64(aName.size()) + 1 + aValue.size());
    Work(aRun, qint64(aName.size()) + 1 + aValue.size());
    const QString line = aName + fNameValueSeparator + aValue;
    if (index < 0) {
        Add(line, aRun);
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

QString TScriptStringList::Text(TScriptRun* aRun) const {
    Work(aRun, kScriptItemWork * Count());
    TScriptTextBuilder text(aRun, CharacterCount() + 2 * qint64(Count()));
    for (const TItem& item : fItems) {
        text.Append(item.Text);
        text.Append(u"\r\n");
        Work(aRun, kScriptItemWork);
    }
    return text.Take();
}

void TScriptStringList::SetText(const QString& aText, TScriptRun* aRun) {
    Clear(aRun);
    const qsizetype size = aText.size();
    TScriptWork work(aRun);
    qsizetype p = 0;
    while (p < size) {
        const qsizetype begin = p;
        while (p < size && aText.at(p) != QLatin1Char('\r') && aText.at(p) != QLatin1Char('\n')) {
            ++p;
            work.Step();
        }
        const qsizetype length = p - begin;
        if (length > 0) {
            Reserve(aRun, ScriptStringBytes(length));
        }
        work.Step(length);
        InsertItem(Count(), aText.mid(begin, length), nullptr, aRun);
        if (p < size && aText.at(p) == QLatin1Char('\r')) {
            ++p;
        }
        if (p < size && aText.at(p) == QLatin1Char('\n')) {
            ++p;
        }
    }
    work.Flush();
}

QString TScriptStringList::DelimitedWith(QChar aDelimiter, QChar aQuote, bool aStrict,
                                         TScriptRun* aRun) const {
    if (Count() == 1 && fItems[0].Text.isEmpty()) {
        return QString(2, aQuote);
    }
    // Every line and a delimiter between two; quotes as they come.
    Work(aRun, kScriptItemWork * Count());
    TScriptTextBuilder text(aRun, CharacterCount() + qint64(Count()));
    TScriptWork work(aRun);
    for (const TItem& item : fItems) {
        bool quote = false;
        for (const QChar c : item.Text) {
            work.Step();
            if (c == aQuote || c == aDelimiter || c.unicode() == 0 || (!aStrict && c.unicode() <= ' ')) {
                quote = true;
                break;
            }
        }
        if (&item != &fItems.front()) {
            text.Append(aDelimiter);
        }
        if (quote) {
            AppendQuoted(text, item.Text, aQuote);
        } else {
            text.Append(item.Text);
        }
    }
    work.Flush();
    return text.Take();
}

void TScriptStringList::SetDelimitedWith(const QString& aText, QChar aDelimiter, QChar aQuote, bool aStrict,
                                         TScriptRun* aRun) {
    Clear(aRun);
    TScriptWork work(aRun);
    // Unless the delimiter is strict, every character up to the blank, NUL included, separates
    // items. The item scan stops at exactly the characters the blank skip passes over (or at the
    // delimiter, which the turn then steps over), so each turn moves on by at least one character.
    const auto isBlank = [aStrict](QChar aChar) { return !aStrict && aChar.unicode() <= ' '; };
    qsizetype p = 0;
    const qsizetype n = aText.size();
    const auto skipBlanks = [&] {
        while (p < n && isBlank(aText.at(p))) {
            ++p;
            work.Step();
        }
    };
    skipBlanks();
    while (p < n) {
        QString item;
        if (aText.at(p) == aQuote) {
            // The item is at most the rest of the text up to its closing quote: counted before it is made.
            const qsizetype length = QuotedFieldEnd(aText, p, aQuote, work) - p;
            CheckLength(aRun, length);
            item.reserve(length);
            p = AppendQuotedField(aText, p, aQuote, item, work);
        } else {
            const qsizetype start = p;
            while (p < n && aText.at(p) != aDelimiter && !isBlank(aText.at(p))) {
                ++p;
                work.Step();
            }
            if (p > start) {
                Reserve(aRun, ScriptStringBytes(p - start));
            }
            item = aText.mid(start, p - start);
        }
        InsertItem(Count(), item, nullptr, aRun);
        skipBlanks();
        if (p < n && aText.at(p) == aDelimiter) {
            if (p + 1 >= n) {
                InsertItem(Count(), QString(), nullptr, aRun);
            }
            ++p;
            skipBlanks();
        }
    }
    work.Flush();
}

QString TScriptStringList::DelimitedText(TScriptRun* aRun) const {
    return DelimitedWith(fDelimiter, fQuoteChar, fStrictDelimiter, aRun);
}

void TScriptStringList::SetDelimitedText(const QString& aText, TScriptRun* aRun) {
    SetDelimitedWith(aText, fDelimiter, fQuoteChar, fStrictDelimiter, aRun);
}

QString TScriptStringList::CommaText(TScriptRun* aRun) const {
    return DelimitedWith(QLatin1Char(','), QLatin1Char('"'), false, aRun);
}

void TScriptStringList::SetCommaText(const QString& aText, TScriptRun* aRun) {
    SetDelimitedWith(aText, QLatin1Char(','), QLatin1Char('"'), false, aRun);
}

void TScriptStringList::LoadFromFile(const QString& aFileName, TScriptRun* aRun) {
    // Opened without waiting (a FIFO with no writer would block for good) and checked through the
    // descriptor, so the file read is the one found regular, not whatever the name points to later.
    const int fd =
        ::open(QFile::encodeName(aFileName).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        OpenError(aFileName, QString::fromLocal8Bit(std::strerror(errno)));
    }
    const struct TCloser {
        int Fd;
        ~TCloser() { ::close(Fd); }
    } closer{fd};
    struct stat info {};
    if (fstat(fd, &info) != 0) {
        OpenError(aFileName, QString::fromLocal8Bit(std::strerror(errno)));
    }
    if (!S_ISREG(info.st_mode)) {
        OpenError(aFileName, QStringLiteral("It is not a regular file."));
    }
    // Read piece by piece, whatever size the file claims: a file of /proc says 0 and may never end.
    // What is read counts before it is read: its bytes (with room for their block to grow) and the
    // text they decode to, at most two bytes a byte; the lines count again as the text is split. The
    // size the file claims counts at once, so a file too large (a sparse one may claim nearly any
    // size) is refused before a byte is read; what comes past it counts piece by piece. For a run,
    // each move of the bytes to a larger block and the decoded text are also reserved whole before
    // they are made, as the run holds the old block (or the bytes) beside them meanwhile.
    constexpr qint64 kBytesPerByte = 4;
    auto count = [aRun, counted = qint64(0)](qint64 aBytes) mutable {
        if (aRun) {
            aRun->Reserve(aBytes);
        } else if ((counted += aBytes) > kScriptMemoryBudget) {
            ScriptRaiseOutOfMemory();
        }
    };
    // A text has at least a third as many characters as its bytes (UTF-8, after a mark).
    const auto checkLength = [](qint64 aBytes) { ScriptCheckStringLength((aBytes - 3) / 3); };
    const qint64 claimed = std::max<qint64>(0, info.st_size);
    checkLength(claimed);
    count(kBytesPerByte * claimed);
    QByteArray bytes;
    for (;;) {
        const qint64 end = qint64(bytes.size()) + kReadPiece;
        checkLength(end);
        if (end > claimed) {
            count(kBytesPerByte * kReadPiece);
        }
        const qsizetype at = bytes.size();
        if (aRun != nullptr && at + kReadPiece > bytes.capacity()) {
            // Past its capacity the block moves to a larger one while the old one is still held.
            const qsizetype grown = std::max<qsizetype>(2 * bytes.capacity(), at + kReadPiece);
            aRun->Reserve(grown);
            bytes.reserve(grown);
        }
        bytes.resize(at + kReadPiece);
        ssize_t read = 0;
        do {
            read = ::read(fd, bytes.data() + at, size_t(kReadPiece));
        } while (read < 0 && errno == EINTR);
        if (read < 0) {
            OpenError(aFileName, QStringLiteral("It cannot be read."));
        }
        bytes.resize(at + read);
        Work(aRun, read + kScriptItemWork);
        if (read == 0) {
            break;
        }
    }
    if (aRun != nullptr) {
        aRun->Reserve(2 * qint64(bytes.size())); // the text, while the bytes are held
    }
    QString text = DecodeFileText(bytes);
    Work(aRun, bytes.size());
    bytes = QByteArray();
    CheckLength(aRun, text.size());
    SetText(text, aRun);
}

void TScriptStringList::SaveToFile(const QString& aFileName, TScriptRun* aRun) const {
    const QString text = Text(aRun);
    Reserve(aRun, 3 * qint64(text.size())); // as UTF-8
    Work(aRun, 3 * qint64(text.size()));
    try {
        SaveStringToFile(text, aFileName);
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

TScriptStringListPtr ScriptSplitList(TScriptRun& aRun, QChar aDelimiter, const QString& aText) {
    auto list = std::make_shared<TScriptStringList>();
    ForEachSplitField(
        aDelimiter, aText, [&aRun](qsizetype aLength) { aRun.CheckStringLength(aLength); },
        [&aRun, &list](QString&& aField) { list->Add(aField, &aRun); },
        [&aRun](qint64 aUnits) { aRun.Work(aUnits); });
    return list;
}
