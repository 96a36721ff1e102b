// The reads of ad texts that failed: a refused connection, a time-out, an error status, the hidden
// browser's failure words, a read that was stopped. Such a read says nothing about the ad, so
// nothing made from it is kept; work that reads many ads (an export, a reply) counts them to tell
// the user. A page the site says is not there is no failure: it is read, and empty.
#pragma once

#include <QString>

// While one lives, every failed ad read of its thread is counted in it, and in the scopes around it.
class TAdReadFailures {
public:
    TAdReadFailures();
    ~TAdReadFailures();
    TAdReadFailures(const TAdReadFailures&) = delete;
    TAdReadFailures& operator=(const TAdReadFailures&) = delete;

    int Count() const { return fCount; }
    // Why the last failure failed, in words for the user ("its page could not be read").
    const QString& LastReason() const { return fLastReason; }

private:
    friend void NoteAdReadFailed(const QString& aReason);
    TAdReadFailures* fOuter;
    int fCount = 0;
    QString fLastReason;
};

// Counts a failed ad read in every TAdReadFailures of this thread; aReason says why.
void NoteAdReadFailed(const QString& aReason = QString());
