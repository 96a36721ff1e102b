// What the criteria-pane and options-grid tests share: the shipped reference data, a real store,
// searches with a site search for every site (Craigslist the real engine), recorded message boxes,
// and small helpers that drive the real widgets.
#pragma once

#include "GuiTestSupport.h"
#include "TreeClickSupport.h"
#include "uBaseSiteSearch.h"
#include "uCraigslistSearch.h"
#include "uObjectsStorage.h"
#include "uPlace.h"
#include "uPlaces.h"
#include "uSearch.h"
#include "uSearchOptions.h"
#include "uSearchServices.h"
#include "uUiHooks.h"
#include "uZipCodes.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>

inline void PrintTo(const QString& aText, std::ostream* aOut) {
    *aOut << '"' << aText.toStdString() << '"';
}
inline void PrintTo(const QStringList& aList, std::ostream* aOut) {
    *aOut << "{\"" << aList.join(QStringLiteral("\", \"")).toStdString() << "\"}";
}

namespace criteriatest {

inline QString Shipped(const char* aName) {
    return QStringLiteral(QV_BUILD_DIR "/data/") + QString::fromLatin1(aName);
}

// A site the program has no engine for yet: it keeps its tick and is stored, nothing more.
class TIdleSiteSearch : public TBaseSiteSearch {
public:
    TIdleSiteSearch(TSearch& aParent, TSiteSearchEnum aSite)
        : TBaseSiteSearch(aParent) {
        fSite = aSite;
    }

protected:
    std::shared_ptr<TBaseSearchThread> CreateSearchThread() override { return nullptr; }
};

// Records the message boxes and answers confirmations with fConfirmAnswer.
class TRecordingHooks : public IUiHooks {
public:
    void ShowInformation(const QString& aText) override { Record(QStringLiteral("information: ") + aText); }
    void ShowWarning(const QString& aText) override { Record(QStringLiteral("warning: ") + aText); }
    void ShowError(const QString& aText) override { Record(QStringLiteral("error: ") + aText); }
    bool Confirm(const QString& aText) override {
        Record(QStringLiteral("confirm: ") + aText);
        return fConfirmAnswer;
    }
    void BusyExecute(bool, bool, TOnCancelled) override {}
    void BusyReportProgress(double) override {}
    void BusyFinish() override {}
    bool BusyVisible() const override { return false; }
    bool HasBusyDialog() const override { return false; }
    void ShowErrorWindow(const QString& aMessage, const QString&) override { Record(aMessage); }
    void ShowExceptionWindow(const QString& aMessage, const QString&) override { Record(aMessage); }
    IMainWindowState* MainWindow() const override { return nullptr; }

    QStringList Take() {
        const std::lock_guard lock(fMutex);
        QStringList shown;
        shown.swap(fShown);
        return shown;
    }
    bool fConfirmAnswer = true;

private:
    void Record(const QString& aText) {
        const std::lock_guard lock(fMutex);
        fShown << aText;
    }
    std::mutex fMutex;
    QStringList fShown;
};

// The shipped reference data and a copy of the template store.
class TCriteriaWorld {
public:
    TCriteriaWorld() {
        fSearchOptions.Load(Shipped("SearchOptions.cur"));
        fPlaces = TPlaces::CreateFromFile(Shipped("Places.cur"), &fSearchOptions);
        fCategories = std::make_unique<TCategories>(Shipped("Categories.cur"), &fSearchOptions);
        fZIPCodes = std::make_unique<TZIPCodes>(Shipped("ZIPCodes.cur"));
        fStorePath = fDir.filePath(QStringLiteral("object_storage.cur"));
        const QString templ = Shipped("object_storage.cur");
        if (!QFile::copy(templ, fStorePath)) {
            ADD_FAILURE() << "The template store is missing; build qv_template_store: "
                          << templ.toStdString();
        }
        QFile::setPermissions(fStorePath, QFile::permissions(fStorePath) | QFile::WriteOwner);
        fStorage = std::make_unique<TObjectsStorage>(fStorePath);
        RebuildServices();
    }

    void RebuildServices() {
        auto services = std::make_shared<TSearchServices>();
        services->Storage = fStorage.get();
        services->Places = fPlaces.get();
        services->Categories = fCategories.get();
        services->ZIPCodes = fZIPCodes.get();
        services->SiteSearchFactory = [](TSearch& aParent,
                                         TSiteSearchEnum aSite) -> std::unique_ptr<TBaseSiteSearch> {
            if (aSite == ssCraigslist) {
                return std::make_unique<TCraigSiteSearch>(aParent);
            }
            return std::make_unique<TIdleSiteSearch>(aParent, aSite);
        };
        fServices = services;
    }

    // A second connection to the same file, as the next start of the program opens it.
    void ReopenStore() {
        fStorage.reset();
        fStorage = std::make_unique<TObjectsStorage>(fStorePath);
        RebuildServices();
    }

    TSearchPtr NewSearch() const { return TSearch::Create(fServices); }

    TPlace* PlaceNamed(const QString& aName) const {
        for (const auto& place : fPlaces->AllPlaces()) {
            if (place->Name() == aName) {
                return place.get();
            }
        }
        return nullptr;
    }

    QTemporaryDir fDir;
    QString fStorePath;
    TSearchOptions fSearchOptions;
    std::unique_ptr<TPlaces> fPlaces;
    std::unique_ptr<TCategories> fCategories;
    std::unique_ptr<TZIPCodes> fZIPCodes;
    std::unique_ptr<TObjectsStorage> fStorage;
    std::shared_ptr<const TSearchServices> fServices;
};

// Runs the event loop (and so the UI-thread call queue) until aDone or 5 seconds have passed.
template <typename TCondition> bool WaitFor(TCondition aDone) {
    QElapsedTimer timer;
    timer.start();
    while (!aDone()) {
        if (timer.elapsed() > 5000) {
            return false;
        }
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QTest::qWait(5);
    }
    return true;
}

} // namespace criteriatest
