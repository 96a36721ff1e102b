/*
 * Runs the session's start-up and finish work on worker threads: each constructor names its
 * TvThread and stores the session and its options, Execute hands the thread itself to TSession's
 * run method, and each destructor calls EndThread.
 */
#include "uSessionThreads.h"

#include "uSession.h"

TInitSessionThread::TInitSessionThread(TSession& aSession, const QString& aUserName, bool aPassIsChecked)
    : TvThread(QStringLiteral("TInitSessionThread"))
    , fSession(aSession)
    , fUserName(aUserName)
    , fPassIsChecked(aPassIsChecked) {}

TInitSessionThread::~TInitSessionThread() {
    EndThread();
}

void TInitSessionThread::Execute() {
    fSession.RunInitSession(*this);
}

TFinishSessionThread::TFinishSessionThread(TSession& aSession, bool aShowProgress, bool aTerminateApp)
    : TvThread(QStringLiteral("TFinishSessionThread"))
    , fSession(aSession)
    , fShowProgress(aShowProgress)
    , fTerminateApp(aTerminateApp) {}

TFinishSessionThread::~TFinishSessionThread() {
    EndThread();
}

void TFinishSessionThread::Execute() {
    fSession.RunFinishSession(*this);
}
