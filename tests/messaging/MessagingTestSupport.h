// Shared pieces of the messaging tests: a store copied from the template, the log's warnings and
// errors (LogWatch.h), an evaluator that records what it was given, and the services and accounts
// of sends to the test SMTP peer.
#pragma once

#include "LogWatch.h"
#include "ProxyTestHelpers.h"
#include "StoreTestSupport.h"
#include "uEmailAccount.h"
#include "uLogger.h"
#include "uMessagingServices.h"
#include "uObjectsStorage.h"
#include "uTextEvaluator.h"

#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace messagingtest {

// A fresh copy of the template store in a temporary folder.
class StoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        storetest::CopyTemplateStore(fFile);
        fStorage = std::make_unique<TObjectsStorage>(fFile, 20000);
    }
    TObjectsStorage& Storage() { return *fStorage; }
    // Closes and opens the store again, so nothing is read back from memory.
    void Reopen() {
        fStorage.reset();
        fStorage = std::make_unique<TObjectsStorage>(fFile, 20000);
    }
    qint64 Scalar(const QString& aSql) { return storetest::ScalarInt(fStorage->SQLLiteDB(), aSql); }

    QTemporaryDir fDir;
    QString fFile = fDir.filePath(QStringLiteral("object_storage.cur"));
    std::unique_ptr<TObjectsStorage> fStorage;
};

// Shared with the other test folders.
using ::TLogWatch;

// Appends its tag to every text and remembers the texts it got, in a log shared between several.
class TRecordingEvaluator : public ITextEvaluator {
public:
    TRecordingEvaluator(QString aTag, QStringList& aCalls)
        : fTag(std::move(aTag))
        , fCalls(aCalls) {}
    QString EvalText(const QString& aText) override {
        fCalls << fTag + QStringLiteral(":") + aText;
        return aText + fTag;
    }

private:
    QString fTag;
    QStringList& fCalls;
};

// Services for sends to a test SMTP peer on loopback: no pause after a send, and time-outs the peer
// never comes near.
inline std::shared_ptr<TMessagingServices> PeerServices(const TSettings* aSettings,
                                                        TEmailReplyHistory* aHistory) {
    auto services = std::make_shared<TMessagingServices>();
    services->Settings = aSettings;
    services->ReplyHistory = aHistory;
    services->SendDelay = [] { return std::chrono::milliseconds(0); };
    services->SmtpConnectTimeoutMs = 10000;
    services->SmtpReadTimeoutMs = 10000;
    return services;
}

// An account that sends from aFrom to the test SMTP peer at aPort in plain text with that login.
inline std::shared_ptr<TEmailAccount> PeerAccount(const TMessagingServicesPtr& aServices, quint16 aPort,
                                                  const QString& aUser, const QString& aPassword,
                                                  const QString& aFrom) {
    auto account = std::make_shared<TEmailAccount>(aServices);
    account->SetSMTPHost(QStringLiteral("127.0.0.1"));
    account->SetSMTPPort(aPort);
    account->SetUsername(aUser);
    account->SetPassword(aPassword);
    account->SetUseSSL(false);
    account->SetFrom(aFrom);
    return account;
}

} // namespace messagingtest
