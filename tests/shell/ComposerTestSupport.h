// What the composer and mail-action tests share: the main window over a session whose Craigslist
// search has run against the local sites (so its results are real entries), sending accounts, and
// the composer driven while it is shown modally.
#pragma once

#include "MainWindowTestSupport.h"
#include "SmtpTestPeer.h"
#include "fInfo.h"
#include "fSendMail.h"
#include "uComposerDialogs.h"
#include "uEmailAccounts.h"
#include "uEmailReplyHistory.h"
#include "uFilter.h"
#include "uMainRibbon.h"
#include "uMessagingServices.h"
#include "uReplyActions.h"
#include "uResultsViews.h"
#include "uSettings.h"

#include <QGroupBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

namespace composertest {

using namespace std::chrono_literals;

class ComposerTestBase : public mainwintest::MainWindowTestBase {
protected:
    void TearDown() override {
        // A driver whose window never showed must not outlive the test.
        for (const auto& timer : fComposerTimers) {
            timer->stop();
            timer->disconnect();
        }
        fComposerTimers.clear();
        SetComposerDialogs(TComposerDialogs());
        MainWindowTestBase::TearDown();
    }

    // The window over a search whose run found the results of the Craigslist fixture.
    std::shared_ptr<TSearch> StartWithResults(const QString& aFixture = QStringLiteral("results.html")) {
        fSites.Serve(aFixture);
        Start();
        fSession->Settings().SetSendEmailDelaySeconds(0);
        fSession->Settings().SetRotateAccountsStrategy(rasSequential);
        fSession->Settings().SetEmailAccountsUsageLimit(0);
        const auto search = AddSearch(QStringLiteral("Road bikes"));
        StartRunning(search);
        EXPECT_TRUE(WaitOnUiThread(
            [&] {
                return !search->Searching() && !search->View() && fWindow->Runner().SearchCommandState() == 0;
            },
            30s));
        return search;
    }
    std::vector<IEntryPtr> Visible(TSearch& aSearch) {
        const TVLock lock(aSearch.CriticalSection());
        const TVLock filterLock(aSearch.Filter().CriticalSection());
        return {aSearch.Filter().Results().begin(), aSearch.Filter().Results().end()};
    }
    void Check(const IEntryPtr& aEntry) { fWindow->ResultsViews().Selection().Add(aEntry); }

    // An account of the session that sends to aPort (plain SMTP, no login).
    IEmailAccountPtr AddAccount(const QString& aFrom, quint16 aPort = 25) {
        auto account = std::make_shared<TEmailAccount>(fSession->MessagingServices());
        account->SetSMTPHost(QStringLiteral("127.0.0.1"));
        account->SetSMTPPort(aPort);
        account->SetUsername(QString());
        account->SetUseSSL(false);
        account->SetFrom(aFrom);
        fSession->EmailAccounts().Add(account);
        return account;
    }
    IContentTagPtr AddTag(const QString& aName, const QStringList& aValues) {
        const IContentTagPtr tag = TContentTagFactory::CreateTag();
        tag->SetName(aName);
        tag->SetValues(aValues);
        fSession->ContentTags().Add(tag);
        return tag;
    }

    TformSendMail& Composer() { return fWindow->ReplyActions().Composer(); }
    // Runs aDrive once the composer shows (from the event loop of its modal run).
    void WhenComposerShows(std::function<void(TformSendMail&)> aDrive) {
        auto timer = std::make_shared<QTimer>();
        timer->setInterval(5);
        QObject::connect(timer.get(), &QTimer::timeout, [this, timer, aDrive] {
            if (Composer().isVisible()) {
                timer->stop();
                aDrive(Composer());
            }
        });
        timer->start();
        fComposerTimers.push_back(timer);
    }
    static void Type(QWidget* aWidget, const QString& aText) {
        aWidget->setFocus();
        QTest::keyClicks(aWidget, aText);
    }
    static void Tick(QTreeWidget& aList, int aRow, bool aTicked) {
        aList.topLevelItem(aRow)->setCheckState(0, aTicked ? Qt::Checked : Qt::Unchecked);
    }
    QToolButton* RibbonButton(QAction* aAction) {
        for (QToolButton* button : fWindow->Ribbon().findChildren<QToolButton*>()) {
            if (button->defaultAction() == aAction) {
                return button;
            }
        }
        return nullptr;
    }
    QStringList Shown() const { return fMainHooks->fShown; }

    std::vector<std::shared_ptr<QTimer>> fComposerTimers;
};

} // namespace composertest
