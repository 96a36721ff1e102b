// What the Preferences tests share: a real session started on the test's data folder (the "Alerts"
// page edits the session's notification settings), message boxes recorded, and the window's
// surroundings over that session's settings.
#pragma once

#include "LeftQueuedCalls.h"
#include "MailTestSupport.h"
#include "SessionTestSupport.h"
#include "fSettings.h"
#include "uSession.h"
#include "uSettings.h"
#include "uSynchronizator.h"

#include <memory>

namespace prefstest {

class PreferencesTestBase : public sessiontest::SessionTestBase {
protected:
    void SetUp() override {
        SessionTestBase::SetUp();
        SetUiHooks(fPrefsHooks);
        fSession = NewSession();
        StartAndWait(*fSession);
        fSettings = &fSession->Settings();
        fEnv.Settings = fSettings;
        fEnv.Session = fSession.get();
        fEnv.UserName = QStringLiteral("free_user");
    }
    void TearDown() override {
        fSession->FinishSession(false, false);
        fSession.reset();
        DropLeftQueuedCalls();
        SessionTestBase::TearDown();
    }

    std::shared_ptr<mailtest::TRecordingUiHooks> fPrefsHooks = mailtest::MakeRecordingUiHooks();
    std::shared_ptr<TSession> fSession;
    TSettings* fSettings = nullptr;
    TSettingsWindowEnv fEnv;
};

} // namespace prefstest
