/*
 * Keeps a string list and a hash of per-string counts in step: every change to fList is mirrored
 * in fHash under the same optional lock. Contains answers from the hash, while order and
 * duplicates live in the list. TGuard takes the critical section only when one exists, and Prepare
 * reserves the table just before strings arrive.
 */
#include "uHashedStringList.h"

#include "uTextUtils.h"

// Scoped lock that does nothing for a list created without a critical section; it releases on
// every exit from the scope, exceptions included.
class TVHashedStringList::TGuard {
public:
    explicit TGuard(TVCriticalSection* aLock)
        : fLock(aLock) {
        if (fLock) {
            fLock->Acquire();
        }
    }
    ~TGuard() {
        if (fLock) {
            fLock->Release();
        }
    }
    TGuard(const TGuard&) = delete;
    TGuard& operator=(const TGuard&) = delete;

private:
    TVCriticalSection* fLock;
};

TVHashedStringList::TVHashedStringList(bool aThreadSafe, int aHashSize)
    : fHashSize(std::max(aHashSize, 0)) {
    if (aThreadSafe) {
        fCriticalSection = std::make_unique<TVCriticalSection>(QStringLiteral("TVStringList CS"));
    }
}

void TVHashedStringList::Prepare() {
    // Also after a Clear, which gives the table back.
    if (fHash.capacity() == 0) {
        fHash.reserve(fHashSize);
    }
}

// Counts one more list entry for S, since operator[] starts a missing string at 0; called only
// with the guard held.
void TVHashedStringList::Index(const QString& S) {
    ++fHash[S];
}

void TVHashedStringList::Add(const QString& S) {
    const TGuard guard(CriticalSection());
    Prepare();
    // One look-up: a new string's count is made as 0 in place.
    const qsizetype before = fHash.size();
    int& count = fHash[S];
    // A grown hash means S was new: for example, size 4 before and 5 after, so S goes into the
    // list with count 1.
    if (fHash.size() != before) {
        fList.append(S);
        count = 1;
    }
}

void TVHashedStringList::AddNew(const QStringList& aStrings) {
    if (aStrings.isEmpty()) {
        return;
    }
    const TGuard guard(CriticalSection());
    Prepare();
    // Reserves for the case where every string is new.
    fList.reserve(fList.size() + aStrings.size());
    for (const QString& s : aStrings) {
        const qsizetype before = fHash.size();
        int& count = fHash[s];
        if (fHash.size() != before) {
            fList.append(s);
            count = 1;
        }
    }
}

void TVHashedStringList::AddStrings(const QStringList& aStrings) {
    const TGuard guard(CriticalSection());
    if (!aStrings.isEmpty()) {
        Prepare();
    }
    for (const QString& s : aStrings) {
        fList.append(s);
        Index(s);
    }
}

bool TVHashedStringList::Remove(const QString& S) {
    const TGuard guard(CriticalSection());
    const qsizetype at = fList.indexOf(S); // exact: a case twin is another entry
    if (at < 0) {
        return false;
    }
    fList.removeAt(at);
    const auto entry = fHash.find(S);
    // A duplicate from AddStrings only lowers its count, so Contains stays true until the last
    // copy leaves; for example, count 2 becomes 1 and the entry stays.
    if (entry != fHash.end() && --entry.value() <= 0) {
        fHash.erase(entry);
    }
    return true;
}

void TVHashedStringList::Clear() {
    const TGuard guard(CriticalSection());
    fList.clear();
    fHash.clear();
}

int TVHashedStringList::Count() const {
    const TGuard guard(CriticalSection());
    return int(fList.size());
}

QString TVHashedStringList::Text() const {
    const TGuard guard(CriticalSection());
    return JoinTextLines(fList);
}

void TVHashedStringList::SetText(const QString& aText) {
    // The text is split before locking, so the lock is held only while the lines are swapped in
    // and reindexed.
    const QStringList lines = SplitTextLines(aText);
    const TGuard guard(CriticalSection());
    fList = lines;
    fHash.clear();
    if (!fList.isEmpty()) {
        Prepare();
    }
    for (const QString& s : fList) {
        Index(s);
    }
}

bool TVHashedStringList::Contains(const QString& S) const {
    const TGuard guard(CriticalSection());
    return fHash.contains(S);
}

QStringList TVHashedStringList::CreateStringsCopy() const {
    const TGuard guard(CriticalSection());
    return fList;
}
