// What the session tests share: a temporary data folder that the session fills from the templates
// the build makes (the template store and the real reference files), a programs folder, UI hooks
// that record what the user would have seen, and a main window with layout values.
#pragma once

#include "RecordingUiHooks.h"
#include "StoreTestSupport.h"
#include "TestSupport.h"
#include "uSession.h"
#include "uSettings.h"
#include "uSynchronizator.h"
#include "uUiHooks.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <ostream>

inline void PrintTo(const QString& aText, std::ostream* aOut) {
    *aOut << '"' << aText.toStdString() << '"';
}
inline void PrintTo(const QStringList& aList, std::ostream* aOut) {
    *aOut << "{\"" << aList.join(QStringLiteral("\", \"")).toStdString() << "\"}";
}

namespace sessiontest {

using namespace std::chrono_literals;

class TRecordingMainWindow : public IMainWindowState {
public:
    TMainWindowLayout Layout() const override { return fLayout; }
    void StopTimers() override { ++fTimersStopped; }

    TMainWindowLayout fLayout;
    int fTimersStopped = 0;
};

// The recording hooks every window test shares.
using ::TRecordingUiHooks;

inline const QString kBrokenWarning = QStringLiteral(
    "warning: The file that stores your search information appears to be broken. Trying to reload from "
    "the latest backup.");
inline const QString kNoBackupWarning =
    QStringLiteral("warning: No backup was found. Please reinstall the program to fix the broken files.");

inline QByteArray FileHash(const QString& aFileName) {
    QFile file(aFileName);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

inline void WriteFile(const QString& aFileName, const QByteArray& aContent) {
    QDir().mkpath(QFileInfo(aFileName).absolutePath());
    QFile file(aFileName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(aContent);
}

class SessionTestBase : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fDir.isValid());
        OpenSettingsKey()->clear();
        fHooks = std::make_shared<TRecordingUiHooks>();
        SetUiHooks(fHooks);
    }
    void TearDown() override {
        SetUiHooks(nullptr);
        OpenSettingsKey()->clear();
    }

    TSessionOptions Options() {
        TSessionOptions options;
        options.DataFolder = fData;
        options.ProgramsFolder = fPrograms;
        options.TemplatesFolder = QStringLiteral(QV_BUILD_DIR "/data");
        options.StoreBusyTimeoutMs = 2000;
        options.OnStep = [this](const QString& aStep) {
            {
                const std::lock_guard lock(fStepsMutex);
                fSteps << aStep;
            }
            // Outside the lock: a step may be held while other threads go on.
            if (fOnStep) {
                fOnStep(aStep);
            }
        };
        return options;
    }

    std::unique_ptr<TSession> NewSession() { return std::make_unique<TSession>(Options()); }

    QStringList Steps(const QString& aPrefix) const {
        const std::lock_guard lock(fStepsMutex);
        return fSteps.filter(QRegularExpression(QStringLiteral("^") + aPrefix));
    }
    void ClearSteps() {
        const std::lock_guard lock(fStepsMutex);
        fSteps.clear();
    }

    // Starts the session as the main window does and waits, running events, until it is idle again.
    static void StartAndWait(TSession& aSession) {
        aSession.InitSession(QStringLiteral("test_user"), QString(), false);
        EXPECT_EQ(aSession.Status(), TSession::kStatusConnecting);
        ASSERT_TRUE(WaitOnUiThread([&] { return aSession.Status() == TSession::kStatusIdle; }, 120s))
            << "the start-up did not end";
        ASSERT_TRUE(WaitOnUiThread([&] { return !aSession.Starting(); }, 30s));
    }

    QString StorePath() const { return fData + QStringLiteral("object_storage.cur"); }
    QString BackupPath() const { return fData + QStringLiteral("object_storage.tmp"); }

    QTemporaryDir fDir;
    QString fData = fDir.filePath(QStringLiteral("data")) + QLatin1Char('/');
    QString fPrograms = fDir.filePath(QStringLiteral("programs")) + QLatin1Char('/');
    std::shared_ptr<TRecordingUiHooks> fHooks;
    // Called on the thread of each step, after it is recorded.
    std::function<void(const QString&)> fOnStep;

private:
    mutable std::mutex fStepsMutex;
    QStringList fSteps;
};

} // namespace sessiontest
