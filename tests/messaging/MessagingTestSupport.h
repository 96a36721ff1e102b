// Shared pieces of the messaging tests: a store copied from the template, the log's warnings and
// errors (LogWatch.h), and an evaluator that records what it was given.
#pragma once

#include "LogWatch.h"
#include "ProxyTestHelpers.h"
#include "StoreTestSupport.h"
#include "uLogger.h"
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

} // namespace messagingtest
