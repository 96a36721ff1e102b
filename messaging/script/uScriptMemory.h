// The memory budget of script runs. While a thread runs a script it is charged to an account, and
// every block it takes from the heap or gives back changes that account by the block's size
// (uScriptMemoryHooks.h): what a run holds is exactly what its thread allocated net, whatever other
// threads do meanwhile. Every open account also belongs to one pool for the whole program, so runs
// at once keep to one budget together. Both checks are a few atomic loads: a run makes them on
// every loop turn and call and before it builds something big, and past either limit it ends with
// "Out of memory". When the outermost account of a thread closes, its memory leaves the pool and
// the heap's free memory goes back to the system, so the next run starts from the program's own base.
//
// Memory the run's thread allocated and another thread frees stays charged until the account closes;
// memory made before and freed during the run gives the run room, since the process really holds less.
#pragma once

#include <QtGlobal>
#include <atomic>

// The process's memory in use now, in bytes: its resident set, or in a sanitizer build the bytes its
// allocator holds for the program.
qint64 ScriptProcessMemory();

// The pool of every open account: its limit (kScriptMemoryBudget unless a test sets less) and what
// its accounts hold together.
qint64 ScriptMemoryPoolLimit();
void SetScriptMemoryPoolLimit(qint64 aBytes);
qint64 ScriptMemoryPoolInUse();

class TScriptMemoryAccount {
public:
    explicit TScriptMemoryAccount(qint64 aLimit)
        : fLimit(aLimit) {}
    ~TScriptMemoryAccount();
    TScriptMemoryAccount(const TScriptMemoryAccount&) = delete;
    TScriptMemoryAccount& operator=(const TScriptMemoryAccount&) = delete;

    qint64 Limit() const { return fLimit; }
    void SetLimit(qint64 aLimit) { fLimit = aLimit; }
    // From the start of the scope that opened it until that scope ends; one thread's at a time.
    bool IsOpen() const { return fOpen; }
    // What its threads hold now (negative when they freed more than they took), and the most.
    qint64 Held() const { return fHeld.load(std::memory_order_relaxed); }
    qint64 Peak() const { return fPeak.load(std::memory_order_relaxed); }
    // What it may still take: the lesser of its own room and the pool's, never below 0.
    qint64 Available() const;
    // Before something of aBytes is built: raises "Out of memory" when the account or the pool would
    // then pass its limit.
    void Reserve(qint64 aBytes) const;
    // Raises "Out of memory" when the account or the pool is past its limit now.
    void Check() const;
    // Counts aBytes more (or less, when negative) as held, in the pool too. The allocator's hooks
    // call it; it neither allocates, locks nor throws.
    void Charge(qint64 aBytes) noexcept;

private:
    friend class TScriptMemoryScope;

    qint64 fLimit;
    bool fOpen = false;
    std::atomic<qint64> fHeld{0};
    std::atomic<qint64> fPeak{0};

    void Open();
    void Close();
};

// Charges the calling thread to an account for its own life: to aAccount, opened afresh, unless the
// thread is charged already; then it joins that account, which keeps counting, and aAccount stays
// as it is. The outermost scope of a thread closes its account at the end.
class TScriptMemoryScope {
public:
    explicit TScriptMemoryScope(TScriptMemoryAccount& aAccount);
    ~TScriptMemoryScope();
    TScriptMemoryScope(const TScriptMemoryScope&) = delete;
    TScriptMemoryScope& operator=(const TScriptMemoryScope&) = delete;

    // The account the thread is charged to meanwhile.
    TScriptMemoryAccount& Account() const { return *fAccount; }
    bool Joined() const { return fPrevious != nullptr; }

private:
    TScriptMemoryAccount* fPrevious;
    TScriptMemoryAccount* fAccount;
};
