// The reads of ad texts that failed: a refused connection, a time-out, an error status, the hidden
// browser's failure words, a read that was stopped. Such a read says nothing about the ad, so
// nothing made from it is kept; work that reads many ads (an export) counts them to tell the user.
#pragma once

// While one lives, every failed ad read of its thread is counted in it, and in the scopes around it.
class TAdReadFailures {
public:
    TAdReadFailures();
    ~TAdReadFailures();
    TAdReadFailures(const TAdReadFailures&) = delete;
    TAdReadFailures& operator=(const TAdReadFailures&) = delete;

    int Count() const { return fCount; }

private:
    friend void NoteAdReadFailed();
    TAdReadFailures* fOuter;
    int fCount = 0;
};

// Counts a failed ad read in every TAdReadFailures of this thread.
void NoteAdReadFailed();
