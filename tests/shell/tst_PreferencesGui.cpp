// Preferences over real settings (a settings file under the test's private XDG_CONFIG_HOME): the
// page tree and the window that only grows, each page filled and written, the start-with-the-
// desktop entry, the font preview and its undoing, and the saves that fail or half fail.
#include "GuiTestSupport.h"
#include "PreferencesTestSupport.h"
#include "TestSupport.h"
#include "fAccountSettings.h"
#include "fAlertSettings.h"
#include "fColorSettings.h"
#include "fGeneralSettings.h"
#include "fNetworkSettings.h"
#include "fNotificationSettings.h"
#include "fSettings.h"
#include "uAutoStart.h"
#include "uSession.h"
#include "uSettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// Over a real session, the window's font and repaint hooks counted.
class PreferencesGui : public prefstest::PreferencesTestBase {
protected:
    // Each test starts with no autostart entry, so the "start with the desktop" box opens
    // unticked. The hooks replace the real results view with counters that record every font
    // applied, every repaint and every settings-changed call.
    void SetUp() override {
        PreferencesTestBase::SetUp();
        // Without this removal, an entry left by an earlier run would make cbAutoStart open ticked
        // and break the single-entry count in the autostart test.
        QFile::remove(AutoStartEntryPath());
        // The change-password test compares against a full address built from this base, so the
        // base must be fixed here.
        fEnv.ClientAreaUrl = QStringLiteral("https://maker.example/client/");
        // No forward proxy runs: a control request would fail.
        fEnv.ApplyResultsFont = [this](const QFont& aFont) { fAppliedFonts << aFont.family(); };
        // The font test needs at least one repaint after a font preview, so repaints are counted
        // rather than performed.
        fEnv.RepaintResults = [this] { ++fRepaints; };
        // A completed save raises this once. A save that fails leaves it at zero, which the
        // failed-save test checks.
        fEnv.OnSettingsChanged = [this] { ++fSettingsChanged; };
    }
    void TearDown() override {
        // The entry is removed before the base teardown, so no entry written by a test outlives
        // it.
        QFile::remove(AutoStartEntryPath());
        PreferencesTestBase::TearDown();
    }
    // Opens the store again on each call, so tests see what was actually written and not the
    // in-memory values of fSettings.
    static QVariant Stored(const QString& aName) { return OpenSettingsKey()->value(aName); }

    // Font families in the order they were applied; last() is the font the results currently show.
    QStringList fAppliedFonts;
    int fRepaints = 0;
    int fSettingsChanged = 0;
};

} // namespace

// Checks the tree's page order, that Open selects both the page and its tree item, and that the
// fixed window size never shrinks as pages change.
TEST_F(PreferencesGui, OpensOnTheChosenPageAndOnlyGrows) {
    TformSettings window(nullptr, fEnv);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Preferences"));
    QStringList nodes;
    for (int i = 0; i < window.tvSettings->topLevelItemCount(); ++i) {
        nodes << window.tvSettings->topLevelItem(i)->text(0);
    }
    EXPECT_EQ(nodes, (QStringList{QStringLiteral("General"), QStringLiteral("Account"),
                                  QStringLiteral("Font & Colors"), QStringLiteral("Alerts"),
                                  QStringLiteral("Network")}));
    // Open takes a page id and moves both the stacked area and the tree selection to that page.
    window.Open(TformSettings::pgAlerts);
    window.show();
    EXPECT_EQ(window.CurrentPage(), window.formAlertSettings);
    EXPECT_EQ(window.tvSettings->currentItem()->text(0), QStringLiteral("Alerts"));
    // The user cannot resize it.
    EXPECT_EQ(window.minimumSize(), window.maximumSize());
    // kClientWidth and kClientHeight are only lower bounds. A page that needs more room makes the
    // window larger.
    EXPECT_GE(window.width(), TformSettings::kClientWidth);
    EXPECT_GE(window.height(), TformSettings::kClientHeight);

    const char* names[] = {"settings-general", "settings-account", "settings-font-colors", "settings-alerts",
                           "settings-network"};
    QSize previous = window.size();
    // Walks the five pages in tree order. The tree position equals the index in pnlMain, and each
    // size is compared with the one before to prove the window only grows.
    for (int page = 0; page < 5; ++page) {
        window.tvSettings->setCurrentItem(window.tvSettings->topLevelItem(page));
        QWidget* shown = window.CurrentPage();
        EXPECT_EQ(window.pnlMain->currentIndex(), page);
        // The page fits the area, grown when it needed more room; the window never shrinks.
        EXPECT_GE(window.pnlMain->width(), shown->minimumSizeHint().width()) << names[page];
        EXPECT_GE(window.pnlMain->height(), shown->minimumSizeHint().height()) << names[page];
        EXPECT_GE(window.width(), previous.width()) << names[page];
        EXPECT_GE(window.height(), previous.height()) << names[page];
        // Equal minimum and maximum sizes after every page change mean that growing the window
        // keeps it fixed and never lets the user resize it.
        EXPECT_EQ(window.minimumSize(), window.maximumSize()) << names[page];
        previous = window.size();
        SaveScreenshot(window, QString::fromLatin1(names[page]));
    }
    // Back to a small page: the size stays.
    window.tvSettings->setCurrentItem(window.tvSettings->topLevelItem(0));
    // Going back to the first page keeps the size grown for the widest page.
    EXPECT_EQ(window.size(), previous);
}

// Values set on fSettings before the window exists appear in the page controls. A save then
// updates both the in-memory settings and the store.
TEST_F(PreferencesGui, PagesShowTheSettingsAndSaveWritesThemAll) {
    fSettings->SetMinimizeToTray(true);
    fSettings->SetSecondsToWaitUntilConnect(25);
    fSettings->SetShowSearchWizzard(false);
    fSettings->SetAutoSaveSearches(true);
    fSettings->SetShowUnreachableURLErrors(false);
    fSettings->SetMsgBoxNewResults(false);
    fSettings->SetUseAlternativeGSMNetwork(true);
    fSettings->SetAlternativeGSMNetwork(QStringLiteral("sms.example.com"));
    fSettings->SetShowMobileVersionInWebPreview(true);
    fSettings->SetUseBrowserToExtractCraigslistContactInfo(true);
    fSettings->SetContactInfoExtractionSeconds(3);
    fSettings->SetDisableNetworkCompression(false);
    // The window is built after the values are set, so its pages load them.
    TformSettings window(nullptr, fEnv);
    window.Open(TformSettings::pgGeneral);
    window.show();
    EXPECT_TRUE(window.formGeneralSettings->cbMinimizeToTray->isChecked());
    EXPECT_EQ(window.formGeneralSettings->cbAutoStart->text(),
              QStringLiteral("Start Quorvane when computer starts"));
    // The box reflects whether the entry file exists, and SetUp removed that file, so it is
    // unticked here.
    EXPECT_FALSE(window.formGeneralSettings->cbAutoStart->isChecked());
    EXPECT_EQ(window.formGeneralSettings->seSecondsToWaitUntilConnect->value(), 25);
    // The spin box limits: 999 seconds for the connect wait here, and 60 for the proxy TTL below.
    EXPECT_EQ(window.formGeneralSettings->seSecondsToWaitUntilConnect->maximum(), 999);
    EXPECT_FALSE(window.formGeneralSettings->cbShowSearchWizzard->isChecked());
    EXPECT_TRUE(window.formAlertSettings->formNotificationSettings->cbOtherNetwork->isChecked());
    EXPECT_EQ(window.formAlertSettings->formNotificationSettings->edtOtherNetwork->text(),
              QStringLiteral("sms.example.com"));
    EXPECT_TRUE(window.formNetworkSettings->rbContactInfoExtractWebBrowser->isChecked());
    EXPECT_EQ(window.formNetworkSettings->seProxyTtlSeconds->maximum(), 60);
    EXPECT_EQ(window.formNetworkSettings->seContactInfoExtractSeconds->value(), 3);
    // The account page shows the session's user name but does not let it be edited.
    EXPECT_FALSE(window.formAccountSettings->edtUsername->isEnabled());
    EXPECT_EQ(window.formAccountSettings->edtUsername->text(), QStringLiteral("free_user"));
    // The Alerts page inside Preferences, with the stored custom Email-to-SMS service.
    window.tvSettings->setCurrentItem(window.tvSettings->topLevelItem(3));
    ASSERT_EQ(window.CurrentPage(), window.formAlertSettings);
    EXPECT_TRUE(window.formAlertSettings->formNotificationSettings->isVisible());
    EXPECT_TRUE(window.formAlertSettings->formNotificationSettings->edtOtherNetwork->isEnabled());
    SaveScreenshot(window, QStringLiteral("settings-alerts-custom-service"));

    window.formGeneralSettings->cbMinimizeToTray->setChecked(false);
    // Zero is the lowest wait, so the save must write it as 0 and not drop it.
    window.formGeneralSettings->seSecondsToWaitUntilConnect->setValue(0);
    window.formGeneralSettings->cbShowSearchWizzard->setChecked(true);
    window.formGeneralSettings->cbShowUnreachableURLErrors->setChecked(true);
    window.formAlertSettings->formNotificationSettings->cbMsgBoxNewResults->setChecked(true);
    window.formAlertSettings->formNotificationSettings->cbOtherNetwork->setChecked(false);
    window.formNetworkSettings->rbContactInfoExtractDirect->setChecked(true);
    window.formNetworkSettings->cbShowMobileWebPreview->setChecked(false);
    window.formNetworkSettings->seContactInfoExtractSeconds->setValue(60);
    window.formNetworkSettings->cbDisableNetworkCompression->setChecked(true);
    // Button1 saves and closes as Accepted. Button2 is the cancel button, as the font test shows
    // with Rejected.
    QTest::mouseClick(window.Button1, Qt::LeftButton);
    // The list holds every message box and busy indicator started through fPrefsHooks. Empty means
    // the save raised nothing.
    EXPECT_TRUE(mailtest::BoxesAndBusyStarts(*fPrefsHooks).isEmpty())
        << mailtest::BoxesAndBusyStarts(*fPrefsHooks).join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(window.result(), QDialog::Accepted);
    // The wait panel is shown only while a save runs, so it must be hidden once the window is
    // accepted.
    EXPECT_FALSE(window.pnlWait->isVisible());
    EXPECT_EQ(fSettingsChanged, 1);
    // In memory and stored.
    EXPECT_FALSE(fSettings->MinimizeToTray());
    EXPECT_EQ(fSettings->SecondsToWaitUntilConnect(), 0);
    EXPECT_TRUE(fSettings->MsgBoxNewResults());
    EXPECT_FALSE(fSettings->UseAlternativeGSMNetwork());
    // Unticking the other network also resets GSMNetworkID to -1, not only the use flag.
    EXPECT_EQ(fSettings->GSMNetworkID(), -1);
    EXPECT_FALSE(fSettings->UseBrowserToExtractCraigslistContactInfo());
    // Booleans are stored as the integers 0 and 1.
    EXPECT_EQ(Stored(QStringLiteral("MinimizeToTray")).toInt(), 0);
    EXPECT_EQ(Stored(QStringLiteral("SecondsToWaitUntilConnect")).toInt(), 0);
    EXPECT_EQ(Stored(QStringLiteral("ShowSearchWizzard")).toInt(), 1);
    EXPECT_EQ(Stored(QStringLiteral("ShowUnreachableURLErrors")).toInt(), 1);
    EXPECT_EQ(Stored(QStringLiteral("MsgBoxNewResults")).toInt(), 1);
    // The stored key carries a "2" its setter does not, so reads must use this name.
    EXPECT_EQ(Stored(QStringLiteral("UseBrowserToExtractCraigslistContactInfo2")).toInt(), 0);
    EXPECT_EQ(Stored(QStringLiteral("ShowMobileVersionInWebPreview")).toInt(), 0);
    EXPECT_EQ(Stored(QStringLiteral("ContactInfoExtractionSeconds")).toInt(), 60);
    EXPECT_EQ(Stored(QStringLiteral("DisableNetworkCompression")).toInt(), 1);

    // A later opening drops edits that were not saved.
    window.Open(TformSettings::pgGeneral);
    window.formGeneralSettings->cbMinimizeToTray->setChecked(true);
    window.Open(TformSettings::pgGeneral);
    EXPECT_FALSE(window.formGeneralSettings->cbMinimizeToTray->isChecked());
}

// "Start Quorvane when computer starts": one entry in the autostart folder whose Exec line quotes
// the program and the user, then none.
TEST_F(PreferencesGui, StartWithTheDesktopWritesAndRemovesOneAutostartEntry) {
    // The entry's folder is listed to prove that exactly one file appears in it and that none is
    // left afterwards.
    const QString folder = QFileInfo(AutoStartEntryPath()).absolutePath();
    // A plain name first, then one with spaces, quotes and a dollar sign, to check how the Exec
    // line is quoted.
    for (const QString& user : {QStringLiteral("free_user"), QStringLiteral("Ann \"the\" $user")}) {
        fEnv.UserName = user;
        TformSettings window(nullptr, fEnv);
        window.Open(TformSettings::pgGeneral);
        window.show();
        window.formGeneralSettings->cbAutoStart->setChecked(true);
        QTest::mouseClick(window.Button1, Qt::LeftButton);
        ASSERT_EQ(window.result(), QDialog::Accepted)
            << mailtest::BoxesAndBusyStarts(*fPrefsHooks).join(QLatin1Char('\n')).toStdString();
        const QStringList entries = QDir(folder).entryList(QDir::Files);
        // Only this file may be in the folder. A second file or a differently named one fails the
        // test.
        EXPECT_EQ(entries, QStringList{QStringLiteral("quorvane.desktop")});
        QFile file(AutoStartEntryPath());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        // Builds the expected line with the same helpers: DesktopExecArgument quotes each
        // argument, and DesktopEscapeValue escapes the whole value. The trailing newline makes
        // sure nothing follows the user argument.
        const QString exec = QStringLiteral("Exec=") +
                             DesktopEscapeValue(DesktopExecArgument(QCoreApplication::applicationFilePath()) +
                                                QStringLiteral(" -u ") + DesktopExecArgument(user));
        EXPECT_TRUE(text.contains(exec + QLatin1Char('\n'))) << text.toStdString();
        // Checks the escaping itself and not only that the helpers agree. For Ann "the" $user,
        // argument quoting puts a backslash before each quote and the dollar sign, and value
        // escaping then doubles that backslash, so the file holds two backslashes before each of
        // them.
        if (user != QStringLiteral("free_user")) {
            EXPECT_TRUE(text.contains(QStringLiteral(" -u \"Ann \\\\\"the\\\\\" \\\\$user\"\n")))
                << text.toStdString();
        }
        // Reopening ticks the box because the file now exists. Unticking it and saving deletes the
        // file, which leaves the folder empty.
        window.Open(TformSettings::pgGeneral);
        EXPECT_TRUE(window.formGeneralSettings->cbAutoStart->isChecked());
        window.formGeneralSettings->cbAutoStart->setChecked(false);
        QTest::mouseClick(window.Button1, Qt::LeftButton);
        EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty());
    }
}

// A font preview is applied to the results at once. Cancel restores the stored font, restoring
// defaults takes effect even when followed by cancel, and save keeps a chosen colour and font.
TEST_F(PreferencesGui, FontPreviewIsUndoneByCloseAndRestoredDefaultsStay) {
    // A colour that is not the default, so that restoring the defaults has something to change.
    fSettings->ColorSettings().SetVisitedBackgroundColor(0x123456);
    // Captured before any preview so that the font after cancel can be compared with it.
    const QString stored = fSettings->ColorSettings().Font().ToQFont().family();
    TformSettings window(nullptr, fEnv);
    window.Open(TformSettings::pgColors);
    window.show();
    EXPECT_EQ(window.formColorSettings->lblFont->text(), QStringLiteral("Lorem ipsum dolor sit amet"));
    EXPECT_EQ(window.formColorSettings->PanelColor(window.formColorSettings->pnlVisitedBackgroundColor),
              ColorToQColor(0x123456));
    QFont other(QStringLiteral("Courier New"));
    other.setPointSize(15);
    // ChooseFont applies the font through ApplyResultsFont and repaints right away, before any
    // save.
    window.formColorSettings->ChooseFont(other);
    EXPECT_EQ(fAppliedFonts.last(), other.family());
    EXPECT_GE(fRepaints, 1);
    // Cancel applies the stored family again and leaves the stored font unchanged.
    QTest::mouseClick(window.Button2, Qt::LeftButton);
    EXPECT_EQ(window.result(), QDialog::Rejected);
    EXPECT_EQ(fAppliedFonts.last(), stored);
    EXPECT_EQ(fSettings->ColorSettings().Font().ToQFont().family(), stored);

    window.Open(TformSettings::pgColors);
    window.show();
    QTest::mouseClick(window.formColorSettings->btnRestoreDefaults, Qt::LeftButton);
    // Restoring the defaults writes the default colour, so cancelling afterwards does not bring
    // back 0x123456.
    QTest::mouseClick(window.Button2, Qt::LeftButton);
    EXPECT_EQ(fSettings->ColorSettings().VisitedBackgroundColor(), cDefaultVisitedBackgroundColor);

    // Save keeps a chosen colour and the font.
    window.Open(TformSettings::pgColors);
    window.show();
    // The chosen QColor is stored in the settings' own colour form, so it is compared with
    // RGBToColor(10, 20, 30).
    window.formColorSettings->ChooseColor(window.formColorSettings->pnlNewBackgroundColor,
                                          QColor(10, 20, 30));
    window.formColorSettings->ChooseFont(other);
    QTest::mouseClick(window.Button1, Qt::LeftButton);
    EXPECT_EQ(fSettings->ColorSettings().NewBackgroundColor(), RGBToColor(10, 20, 30));
    // The point size of 15 is kept as Font().Size.
    EXPECT_EQ(fSettings->ColorSettings().Font().Size, 15);
    EXPECT_EQ(fAppliedFonts.last(), fSettings->ColorSettings().Font().ToQFont().family());
}

TEST_F(PreferencesGui, ChangePasswordAddressEncodesTheUserName) {
    // Each character that would break the query is percent-encoded in the address: "&" becomes
    // %26, the space %20 and "#" %23.
    fEnv.UserName = QStringLiteral("a&b #c");
    TformSettings window(nullptr, fEnv);
    window.Open(TformSettings::pgAccount);
    EXPECT_EQ(window.formAccountSettings->ChangePasswordUrl(),
              QStringLiteral("https://maker.example/client/?page=Login&action=Login&username=a%26b%20%23c"
                             "&land=AccountDetails"));
}

// The forward proxy does not answer: its warning, and the settings are saved all the same.
TEST_F(PreferencesGui, ForwardProxyThatDoesNotAnswerStillSavesTheSettings) {
    // Nothing listens on a free loopback port, so the control request the save sends fails.
    fEnv.ForwardProxy = {FreeLoopbackPort(), QStringLiteral("token")};
    fSettings->SetProxyTtlSeconds(60);
    fSettings->SaveSettings();
    TformSettings window(nullptr, fEnv);
    window.Open(TformSettings::pgNetwork);
    window.show();
    // Changing the TTL from the stored 60 to 20 is what makes the save send setProxyTtl?20.
    window.formNetworkSettings->seProxyTtlSeconds->setValue(20);
    QTest::mouseClick(window.Button1, Qt::LeftButton);
    // Exactly one box, a warning that names the failed address. The save still completes with the
    // new TTL, both in memory and stored.
    ASSERT_EQ(mailtest::BoxesAndBusyStarts(*fPrefsHooks).size(), 1);
    EXPECT_TRUE(mailtest::BoxesAndBusyStarts(*fPrefsHooks)[0].startsWith(
        QStringLiteral("warning: Could not GET URL: http://127.0.0.1:%1/setProxyTtl?20")
            .arg(fEnv.ForwardProxy.Port)))
        << mailtest::BoxesAndBusyStarts(*fPrefsHooks)[0].toStdString();
    EXPECT_EQ(window.result(), QDialog::Accepted);
    EXPECT_EQ(fSettings->ProxyTtlSeconds(), 20);
    EXPECT_EQ(Stored(QStringLiteral("ProxyTtlSeconds")).toInt(), 20);
}

// A page that cannot save: the warning, nothing stored, the window stays open.
TEST_F(PreferencesGui, FailedSaveWarnsAndKeepsTheWindowOpen) {
    // Stored as 0 so that the failed save can be seen by the stored value staying 0.
    fSettings->SetMinimizeToTray(false);
    fSettings->SaveSettings();
    // A folder where the entry file would go: the entry cannot be written.
    ASSERT_TRUE(QDir().mkpath(AutoStartEntryPath()));
    TformSettings window(nullptr, fEnv);
    window.Open(TformSettings::pgGeneral);
    window.show();
    window.formGeneralSettings->cbMinimizeToTray->setChecked(true);
    window.formGeneralSettings->cbAutoStart->setChecked(true);
    QTest::mouseClick(window.Button1, Qt::LeftButton);
    // The folder is removed before the assertions, so a failing ASSERT that returns early cannot
    // leave it behind for later tests.
    QDir(AutoStartEntryPath()).removeRecursively();
    ASSERT_EQ(mailtest::BoxesAndBusyStarts(*fPrefsHooks).size(), 1);
    EXPECT_TRUE(mailtest::BoxesAndBusyStarts(*fPrefsHooks)[0].startsWith(
        QStringLiteral("warning: Could not write the autostart entry")))
        << mailtest::BoxesAndBusyStarts(*fPrefsHooks)[0].toStdString();
    // The whole save is dropped: the window stays open, no change is announced and MinimizeToTray
    // is not written, although only the entry failed.
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(window.pnlWait->isVisible());
    EXPECT_EQ(fSettingsChanged, 0);
    EXPECT_EQ(Stored(QStringLiteral("MinimizeToTray")).toInt(), 0);
}

// Ticking the single-process box shows its warning once. Unticking it shows nothing, so the count
// stays at 1.
TEST_F(PreferencesGui, SingleProcessBrowserWarnsWhenTicked) {
    fSettings->SetIsCefSingleProcess(false);
    TformSettings window(nullptr, fEnv);
    window.Open(TformSettings::pgNetwork);
    window.show();
    window.formNetworkSettings->cbUseSingleProcessChrome->click();
    EXPECT_EQ(mailtest::BoxesAndBusyStarts(*fPrefsHooks),
              QStringList{QStringLiteral("warning: ") + TformNetworkSettings::kSingleProcessWarning});
    window.formNetworkSettings->cbUseSingleProcessChrome->click();
    EXPECT_EQ(mailtest::BoxesAndBusyStarts(*fPrefsHooks).size(), 1);
}
