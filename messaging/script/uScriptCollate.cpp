#include "uScriptCollate.h"

#include "uScriptRuntime.h"
#include "uScriptText.h"

#include <exception>
#include <limits>
#include <memory>
#include <unicode/ucol.h>
#include <unicode/uiter.h>

namespace {

// Texts of up to this many units together are compared in one call to the collator: a few
// milliseconds at most, whatever their script.
constexpr qsizetype kShortTexts = qsizetype{1} << 14;
// Characters the collator reads between two reports to the run.
constexpr qint64 kReadsPerReport = 4096;

struct TCollatorCloser {
    void operator()(UCollator* aCollator) const { ucol_close(aCollator); }
};
using TCollatorPtr = std::unique_ptr<UCollator, TCollatorCloser>;

// The settings QCollator gives its collator: normalization on, case ignored through the strength,
// digits compared one by one, punctuation not ignored.
TCollatorPtr OpenCollator(Qt::CaseSensitivity aCase) {
    UErrorCode status = U_ZERO_ERROR;
    TCollatorPtr collator(ucol_open("en_US", &status));
    if (U_FAILURE(status)) {
        return nullptr;
    }
    ucol_setAttribute(collator.get(), UCOL_NORMALIZATION_MODE, UCOL_ON, &status);
    ucol_setAttribute(collator.get(), UCOL_STRENGTH,
                      aCase == Qt::CaseSensitive ? UCOL_DEFAULT_STRENGTH : UCOL_SECONDARY, &status);
    ucol_setAttribute(collator.get(), UCOL_NUMERIC_COLLATION, UCOL_OFF, &status);
    ucol_setAttribute(collator.get(), UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE, &status);
    return U_FAILURE(status) ? nullptr : std::move(collator);
}

// One collator per thread and case rule: a collator is not used by two threads at once.
UCollator* Collator(Qt::CaseSensitivity aCase) {
    thread_local const TCollatorPtr sensitive = OpenCollator(Qt::CaseSensitive);
    thread_local const TCollatorPtr insensitive = OpenCollator(Qt::CaseInsensitive);
    return aCase == Qt::CaseSensitive ? sensitive.get() : insensitive.get();
}

// What the two texts' readers share: the run their reading is reported to, and what stopped it.
struct TReading {
    TScriptRun* Run = nullptr;
    qint64 Unreported = 0;
    std::exception_ptr Stop;
};

// A reader of one text that counts the characters the collator takes. Once the run's checks
// raise, the text ends there for the collator (nothing may be thrown through it); the caller raises
// the stop when the comparison returns.
struct TCountingReader {
    UCharIterator Iterator; // first: the collator hands back its address
    UCharIteratorNext* Next = nullptr;
    TReading* Reading = nullptr;

    TCountingReader(QStringView aText, TReading& aReading)
        : Reading(&aReading) {
        uiter_setString(&Iterator, reinterpret_cast<const UChar*>(aText.utf16()), int32_t(aText.size()));
        Next = Iterator.next;
        Iterator.next = &CountingNext;
    }

    static UChar32 CountingNext(UCharIterator* aIterator) {
        auto* self = reinterpret_cast<TCountingReader*>(aIterator);
        TReading& reading = *self->Reading;
        if (reading.Stop) {
            return U_SENTINEL;
        }
        if (++reading.Unreported >= kReadsPerReport) {
            const qint64 units = reading.Unreported;
            reading.Unreported = 0;
            try {
                reading.Run->Work(units);
            } catch (...) {
                reading.Stop = std::current_exception();
                return U_SENTINEL;
            }
        }
        return self->Next(aIterator);
    }
};

} // namespace

int ScriptCollate(QStringView aLeft, QStringView aRight, Qt::CaseSensitivity aCase, TScriptRun* aRun) {
    if (aLeft.isEmpty()) {
        return aRight.isEmpty() ? 0 : -1;
    }
    if (aRight.isEmpty()) {
        return 1;
    }
    UCollator* const collator = Collator(aCase);
    constexpr qsizetype kMost = std::numeric_limits<int32_t>::max();
    if (!collator || aLeft.size() > kMost || aRight.size() > kMost) {
        // As QCollator without a collator: units, case folded when it is ignored.
        return ScriptCompareTexts(
            aLeft, aRight, aCase == Qt::CaseSensitive ? TScriptCase::Sensitive : TScriptCase::Folded, aRun);
    }
    const qsizetype total = aLeft.size() + aRight.size();
    if (!aRun || total <= kShortTexts) {
        const UCollationResult result =
            ucol_strcoll(collator, reinterpret_cast<const UChar*>(aLeft.utf16()), int32_t(aLeft.size()),
                         reinterpret_cast<const UChar*>(aRight.utf16()), int32_t(aRight.size()));
        if (aRun) {
            aRun->Work(total);
        }
        return int(result);
    }
    TReading reading;
    reading.Run = aRun;
    TCountingReader left(aLeft, reading);
    TCountingReader right(aRight, reading);
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult result = ucol_strcollIter(collator, &left.Iterator, &right.Iterator, &status);
    if (reading.Stop) {
        std::rethrow_exception(reading.Stop);
    }
    aRun->Work(reading.Unreported);
    if (U_FAILURE(status)) {
        return ScriptCompareTexts(
            aLeft, aRight, aCase == Qt::CaseSensitive ? TScriptCase::Sensitive : TScriptCase::Folded, aRun);
    }
    return int(result);
}
