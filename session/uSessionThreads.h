// The session's two worker threads: the start-up thread, which loads the reference files and the
// user's data, and the finish thread, which saves everything at the end. The session owns both
// through shared handles; a stop request is the thread's atomic terminate flag, and each thread
// changes the session's state only through blocking calls on the UI thread.
#pragma once

#include "uThreads.h"

#include <QString>

class TSession;

class TInitSessionThread : public TvThread {
public:
    // The password went to the service client with InitSession; the thread keeps none.
    TInitSessionThread(TSession& aSession, const QString& aUserName, bool aPassIsChecked);
    ~TInitSessionThread() override;

    const QString& UserName() const { return fUserName; }
    bool PassIsChecked() const { return fPassIsChecked; }

protected:
    void Execute() override;

private:
    TSession& fSession;
    QString fUserName;
    bool fPassIsChecked;
};

class TFinishSessionThread : public TvThread {
public:
    TFinishSessionThread(TSession& aSession, bool aShowProgress, bool aTerminateApp);
    ~TFinishSessionThread() override;

    bool ShowProgress() const { return fShowProgress; }
    bool TerminateApp() const { return fTerminateApp; }

protected:
    void Execute() override;

private:
    TSession& fSession;
    const bool fShowProgress;
    const bool fTerminateApp;
};
