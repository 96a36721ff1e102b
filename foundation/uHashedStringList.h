// An ordered list of strings with an exact, case-sensitive index for fast lookups; used for the
// large sets a search keeps (deleted result links, ignored e-mail addresses). Optionally locked.
#pragma once

#include "uVCriticalSection.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <memory>

class TVHashedStringList {
public:
    // aThreadSafe: every operation takes a lock named "TVStringList CS"; otherwise none is taken.
    // aHashSize: the number of strings the index is prepared for once it holds any (an empty list,
    // as most are, keeps no table).
    TVHashedStringList(bool aThreadSafe, int aHashSize);
    TVHashedStringList(const TVHashedStringList&) = delete;
    TVHashedStringList& operator=(const TVHashedStringList&) = delete;

    // Appends S unless it is already there (exact comparison).
    void Add(const QString& S);
    // Appends each of aStrings that is neither there already nor earlier in aStrings, in their
    // order, under one lock: the same as Add for each in turn.
    void AddNew(const QStringList& aStrings);
    // Appends every string, duplicates included.
    void AddStrings(const QStringList& aStrings);
    // Removes the first entry exactly equal to S; true when one was removed.
    bool Remove(const QString& S);
    void Clear();
    int Count() const;
    // The strings as lines, each followed by CR LF; setting it replaces them all.
    QString Text() const;
    void SetText(const QString& aText);
    bool Contains(const QString& S) const;
    QStringList CreateStringsCopy() const;

    // Null when the list was created without a lock.
    TVCriticalSection* CriticalSection() const { return fCriticalSection.get(); }

private:
    class TGuard;
    void Index(const QString& S);
    // Makes the index's table of aHashSize before its first string.
    void Prepare();

    std::unique_ptr<TVCriticalSection> fCriticalSection;
    QStringList fList;
    // How many list entries hold each exact string, so list and index never disagree,
    // also with duplicates from AddStrings.
    QHash<QString, int> fHash;
    int fHashSize;
};
