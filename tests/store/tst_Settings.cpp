// The program settings against a real settings file under the test's private XDG_CONFIG_HOME, and
// the autostart entry in the same place.
#include "uAutoStart.h"
#include "uDataProtection.h"
#include "uSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <ostream>

// Failure messages show the value, not its bytes.
void PrintTo(const QVariant& aValue, std::ostream* aStream) {
    *aStream << aValue.typeName() << " \"" << aValue.toString().toStdString() << "\"";
}

namespace {

// Takes the path from the same settings object the program opens, so the tests inspect the file it
// really writes rather than a path built here.
QString ConfigFile() {
    return OpenSettingsKey()->fileName();
}

// A missing or unreadable file gives an empty string, just as an empty file does, so callers that
// search with contains() simply find nothing.
QString ReadFile(const QString& aPath) {
    QFile file(aPath);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Creates the parent folders first, since the autostart folder may not exist yet. ASSERT_TRUE
// inside this void helper ends only the helper, not the calling test.
void WriteFile(const QString& aPath, const QString& aText) {
    QDir().mkpath(QFileInfo(aPath).absolutePath());
    QFile file(aPath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(aText.toUtf8());
}

// Stores raw values the way a hand-edited or older settings file would hold them.
void StoreRaw(std::initializer_list<std::pair<const char*, QVariant>> aValues) {
    // Names and values go in as given, with no kind check, so a test can plant text where a number
    // belongs.
    const auto settings = OpenSettingsKey();
    for (const auto& [name, value] : aValues) {
        settings->setValue(QString::fromLatin1(name), value);
    }
    // Flushes to the file now, so a TSettings built right after this reads these values.
    settings->sync();
}

// Gives the raw stored form, before any TSettings parsing. An absent name gives an invalid
// QVariant.
QVariant StoredValue(const QString& aName) {
    return OpenSettingsKey()->value(aName);
}

class SettingsTest : public ::testing::Test {
protected:
    // Every test starts with no settings file and no autostart entry, so what it first sees are
    // the defaults and no entry. Removing a file that is not there just returns false.
    void SetUp() override {
        QFile::remove(ConfigFile());
        QFile::remove(AutoStartEntryPath());
    }
};

// A value of the key's kind that differs from its default.
QVariant NonDefaultValue(const TSettingsKeyDef& aDef, int aIndex) {
    // Returns an invalid QVariant for LegacyRotation and for any kind not listed, and the caller
    // reads that as leaving the key alone.
    switch (aDef.Kind) {
    case TSettingsKind::Boolean:
    case TSettingsKind::Landscape:
        return !aDef.Default.toBool();
    case TSettingsKind::Integer:
        // A bounded key takes whichever end its default is not at. With Min 0, Max 2 and default 2
        // this gives 0; with default 0 it gives 2. If Min equals Max, the default comes back and
        // the EXPECT_NE at the call fails.
        if (aDef.Min != INT_MIN || aDef.Max != INT_MAX) {
            return aDef.Default.toInt() == aDef.Min ? aDef.Max : aDef.Min;
        }
        // Unbounded keys alternate sign by position, so neighbouring keys get different values.
        // Index 4 with default 10 gives 1014, and index 5 gives -1005.
        return aIndex % 2 == 0 ? aDef.Default.toInt() + 1000 + aIndex : -(1000 + aIndex);
    case TSettingsKind::Text:
        // Characters that settings files, lists and escapes tend to trip over.
        return QStringLiteral("@%1, a=b; \"quoted\" \\back\\slash \u00fc\u20ac\r\nsecond line\r\n  ")
            .arg(aDef.Name);
    case TSettingsKind::ColorSettings:
        return QStringLiteral(
            "Font.Name=Liberation Serif\r\nFont.CharSet=0\r\nFont.Color=255\r\nFont.Size=14\r\n"
            "Font.Style=5\r\nVisitedBackgroundColor=clAqua\r\nNewBackgroundColor=$00ABCDEF\r\n"
            "HighlightedFontColor=$00010203\r\n");
    case TSettingsKind::ColumnSettings:
        return QStringLiteral("lvResults=0_120;2_80;3_300\r\nlvAccounts=1_55\r\n");
    // Carries a password so the later checks can show it reaches the disk only in protected form.
    case TSettingsKind::ProxySettings:
        return QStringLiteral("enabled=True\r\nhost=proxy.example.com\r\nport=3128\r\nusername=someone\r\n"
                              "password=proxy-secret\r\nsocks=True\r\nsocks_version=v5\r\n");
    case TSettingsKind::LegacyRotation:
        break;
    }
    return {};
}

// For the three structured kinds the definition's Default is not what Value returns. The expected
// default is rebuilt from the text form of a default-constructed object, and column settings start
// as empty text.
QVariant DefaultValue(const TSettingsKeyDef& aDef) {
    switch (aDef.Kind) {
    case TSettingsKind::ColorSettings:
        return TColorSettings().SaveToText();
    case TSettingsKind::ColumnSettings:
        return QString();
    case TSettingsKind::ProxySettings:
        return TProxySettings().ToText(QString());
    default:
        return aDef.Default;
    }
}

} // namespace

TEST_F(SettingsTest, AFreshConfigGivesEveryDefault) {
    {
        // Scoped in a block so the destructor runs, and writes the file, before the stored values
        // are inspected below.
        const TSettings settings;
        // The key table has as many entries as the enum counts, so loops over it cover the keys
        // and indexing by def.Key stays in range.
        ASSERT_EQ(SettingsKeys().size(), static_cast<std::size_t>(TSettingsKey::Count));
        for (const TSettingsKeyDef& def : SettingsKeys()) {
            EXPECT_EQ(settings.Value(def.Key), DefaultValue(def)) << def.Name.toStdString();
        }
        EXPECT_TRUE(settings.OrentationLandscape());
        EXPECT_EQ(settings.ProxyTtlSeconds(), 60);
        EXPECT_EQ(settings.RotateAccountsStrategy(), rasLeastUsed);
        EXPECT_EQ(settings.GSMNetworkID(), -1);
        EXPECT_EQ(settings.SecondsToWaitUntilConnect(), 10);
        EXPECT_EQ(settings.VisibleColumns().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts).size(), 7);
        EXPECT_TRUE(
            settings.VisibleColumns().startsWith(QStringLiteral("cbCaption=true\r\ncbImage=true\r\n")));
        EXPECT_EQ(settings.ColorSettings().NewBackgroundColor(), 0xF0CAA6);
        EXPECT_EQ(settings.ColumnsSettings().SaveToText(), QString());
        EXPECT_EQ(settings.RelayAuth(), QStringLiteral("tavrel"));
    }
    // Closing writes every value, defaults included, except the read-only one and the built-in secret.
    const auto stored = OpenSettingsKey();
    for (const TSettingsKeyDef& def : SettingsKeys()) {
        // A key is expected on disk exactly when it is neither the read-only legacy kind nor a
        // secret. A secret still at its built-in value is left out of the file.
        const bool written = def.Kind != TSettingsKind::LegacyRotation && !def.Secret;
        EXPECT_EQ(stored->contains(def.Name), written) << def.Name.toStdString();
    }
    // Booleans and enums are stored as digit text: the landscape default reads back as "1" and the
    // least-used strategy as "2".
    EXPECT_EQ(stored->value(QStringLiteral("orientation")).toString(), QStringLiteral("1"));
    EXPECT_EQ(stored->value(QStringLiteral("RotateAccountsStrategy")).toString(), QStringLiteral("2"));
    EXPECT_TRUE(
        stored->value(QStringLiteral("ColorSettings")).toString().contains("NewBackgroundColor=clSkyBlue"));
    EXPECT_EQ(stored->value(QStringLiteral("ProxySettings")).toString(),
              QStringLiteral("enabled=False\r\nhost=\r\nport=0\r\nusername=\r\npassword=\r\nsocks=False\r\n"
                             "socks_version=v4\r\n"));
    // The built-in secret's text must not appear anywhere in the file.
    EXPECT_FALSE(ReadFile(ConfigFile()).contains(QStringLiteral("tavrel")));
}

TEST_F(SettingsTest, EveryValueSurvivesSavingAndReading) {
    std::vector<QVariant> expected;
    {
        TSettings settings;
        int index = 0;
        for (const TSettingsKeyDef& def : SettingsKeys()) {
            // The index counts every definition, including those given no value, so each integer
            // test value depends on the key's place in the table.
            const QVariant value = NonDefaultValue(def, index++);
            // Invalid means the kind has no test value. That key keeps whatever Value gives and is
            // still recorded below.
            if (value.isValid()) {
                settings.SetValue(def.Key, value);
                EXPECT_NE(settings.Value(def.Key), DefaultValue(def)) << def.Name.toStdString();
            }
            // Records what TSettings returns after setting, not the input, so kinds that rework
            // their text (color, proxy) are compared in that reworked form. Reading this back by
            // def.Key relies on the table being in enum order.
            expected.push_back(settings.Value(def.Key));
        }
        settings.SaveSettings();
    }
    // An independent TSettings built after the first was destroyed, so every value here comes from
    // the file.
    const TSettings reread;
    for (const TSettingsKeyDef& def : SettingsKeys()) {
        EXPECT_EQ(reread.Value(def.Key), expected[static_cast<std::size_t>(def.Key)])
            << def.Name.toStdString();
    }
    // Secrets are on disk only in their protected form.
    const QString file = ReadFile(ConfigFile());
    // Neither the relay secret, which NonDefaultValue builds as "@RelayAuth, ...", nor the proxy
    // password may appear in plain text.
    EXPECT_FALSE(file.contains(QStringLiteral("@RelayAuth")));
    EXPECT_FALSE(file.contains(QStringLiteral("proxy-secret")));
    // On disk the relay secret carries the protection prefix, yet reading gives back the plain
    // proxy password.
    EXPECT_TRUE(StoredValue(QStringLiteral("RelayAuth")).toString().startsWith(kProtectedPrefix));
    EXPECT_EQ(reread.ProxySettings().Password(), QStringLiteral("proxy-secret"));
}

TEST_F(SettingsTest, ASecretIsNeverWrittenInTheClear) {
    // A value the user stored by hand is read as it stands and written back protected.
    StoreRaw({{"RelayAuth", QStringLiteral("hand-written")}});
    {
        const TSettings settings;
        EXPECT_EQ(settings.RelayAuth(), QStringLiteral("hand-written"));
    }
    // Constructing and destroying TSettings is enough to rewrite the hand-written secret in
    // protected form; no setter is called.
    EXPECT_TRUE(StoredValue(QStringLiteral("RelayAuth")).toString().startsWith(kProtectedPrefix));
    EXPECT_FALSE(ReadFile(ConfigFile()).contains(QStringLiteral("hand-written")));
    // A fresh TSettings opens the protected form back into the same text.
    EXPECT_EQ(TSettings().RelayAuth(), QStringLiteral("hand-written"));

    // When nothing can be protected, a changed secret is not written at all: what is stored stays as it
    // was. The key is looked up under XDG_CONFIG_HOME, so another config folder with a folder where the
    // key should be makes the key unusable. Both folders are searched for the secret afterwards, in
    // case the settings file follows the variable too.
    const QString stored = StoredValue(QStringLiteral("RelayAuth")).toString();
    // Saved so the variable can be restored; the key file lies under this folder, as checked
    // further down.
    const QString home = QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME"));
    QTemporaryDir elsewhere;
    // A folder sits where the key file would be, so under this config home the key can be neither
    // read nor created.
    ASSERT_TRUE(QDir().mkpath(elsewhere.path() + QStringLiteral("/TolvexSolutions/quorvane.key")));
    // Affects only TSettings objects built after this point.
    qputenv("XDG_CONFIG_HOME", elsewhere.path().toLocal8Bit());
    {
        TSettings settings;
        // The stored value does not open without the key: the built-in value takes its place.
        EXPECT_EQ(settings.RelayAuth(), SettingsKeyDef(TSettingsKey::RelayAuth).Default.toString());
        // Both secrets change while protection is unavailable, and on destruction neither may be
        // written.
        settings.SetRelayAuth(QStringLiteral("changed-secret"));
        settings.ProxySettings().SetPassword(QStringLiteral("changed-proxy-secret"));
    }
    // Restored before any check, so the stored value is read from the original settings file.
    qputenv("XDG_CONFIG_HOME", home.toLocal8Bit());
    // Confirms the key is really looked up under this variable; otherwise the switch above would
    // not have disabled protection.
    ASSERT_TRUE(DataProtectionKeyPath().startsWith(home));
    // The earlier protected value is left exactly as it was, neither cleared nor replaced.
    EXPECT_EQ(StoredValue(QStringLiteral("RelayAuth")).toString(), stored);
    for (const QString& folder : {home, elsewhere.path()}) {
        // Searches every file, including key and autostart files, for the "changed-" prefix that
        // both new secrets share.
        QDirIterator files(folder, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            EXPECT_FALSE(ReadFile(path).contains(QStringLiteral("changed-"))) << path.toStdString();
        }
    }

    // Back at its built-in value, the secret leaves the file.
    {
        TSettings settings;
        // Setting the secret to its built-in value removes the key instead of storing it
        // protected.
        settings.SetRelayAuth(SettingsKeyDef(TSettingsKey::RelayAuth).Default.toString());
    }
    EXPECT_FALSE(OpenSettingsKey()->contains(QStringLiteral("RelayAuth")));
}

TEST_F(SettingsTest, UnreadableValuesFallBackToDefaults) {
    struct Case {
        const char* name;
        QVariant stored;
        TSettingsKey key;
        QVariant expected;
    };
    // Unparsable numbers, numbers with trailing letters, numbers that overflow int, unknown
    // boolean words and an out-of-range enum all give the default. Surrounding spaces, any
    // non-zero number, "true", 0 and a list joined with commas are read as values.
    const Case cases[] = {
        {"GSMNetworkID", QStringLiteral("abc"), TSettingsKey::GSMNetworkID, -1},
        {"ProxyTtlSeconds", QStringLiteral("12x"), TSettingsKey::ProxyTtlSeconds, 60},
        {"SecondsToWaitUntilConnect", QStringLiteral("99999999999"), TSettingsKey::SecondsToWaitUntilConnect,
         10},
        {"AutoSaveSearches", QStringLiteral("maybe"), TSettingsKey::AutoSaveSearches, true},
        {"UseAlternativeGSMNetwork", QStringLiteral("yes"), TSettingsKey::UseAlternativeGSMNetwork, false},
        {"RotateAccountsStrategy", QStringLiteral("7"), TSettingsKey::RotateAccountsStrategy, 2},
        {"orientation", QStringLiteral("sideways"), TSettingsKey::OrentationLandscape, true},
        // Readable forms.
        {"CriteriaPanelWidth", QStringLiteral(" 420 "), TSettingsKey::CriteriaPanelWidth, 420},
        {"MinimizeToTray", QStringLiteral("5"), TSettingsKey::MinimizeToTray, true},
        {"CriteriaHidden", QStringLiteral("true"), TSettingsKey::CriteriaHidden, true},
        {"HighlightKeywords", 0, TSettingsKey::HighlightKeywords, false},
        {"ReplyTo", QStringList{QStringLiteral("a"), QStringLiteral("b")}, TSettingsKey::ReplyTo,
         QStringLiteral("a,b")},
    };
    // Every raw value is stored before TSettings is built, and each StoreRaw call opens its own
    // settings object.
    for (const Case& c : cases) {
        StoreRaw({{c.name, c.stored}});
    }
    // A damaged column text must not keep later values from loading.
    StoreRaw({{"ColumnSettings", QStringLiteral("lvResults=x_y;1_10")}, {"MsgBoxNewResults", 1}});

    // One load reads every case and the damaged column text together.
    const TSettings settings;
    for (const Case& c : cases) {
        EXPECT_EQ(settings.Value(c.key), c.expected) << c.name;
    }
    EXPECT_TRUE(settings.MsgBoxNewResults());
    // The malformed pair x_y is skipped, while the following 1_10 still loads as width 10 for
    // column 1.
    EXPECT_EQ(settings.ColumnsSettings().GetColumnWidth(QStringLiteral("lvResults"), 1), 10);
}

TEST_F(SettingsTest, OrientationIsLandscapeOnlyForOne) {
    // A stored 2 is neither 0 nor 1, yet it reads as portrait rather than falling back to the
    // landscape default.
    StoreRaw({{"orientation", 2}});
    {
        const TSettings settings;
        EXPECT_FALSE(settings.OrentationLandscape());
    }
    // Destruction normalises the stored value to "0".
    EXPECT_EQ(StoredValue(QStringLiteral("orientation")).toString(), QStringLiteral("0"));
}

TEST_F(SettingsTest, OlderRotationFlagIsReadOnceAndOverridden) {
    // With no strategy stored, the old flag 1 gives the sequential strategy.
    StoreRaw({{"RotateAccountsSequentially", 1}});
    {
        const TSettings settings;
        EXPECT_EQ(settings.RotateAccountsStrategy(), rasSequential);
    }
    // The strategy is written as "0" and the old flag stays untouched, since the legacy kind is
    // never written.
    EXPECT_EQ(StoredValue(QStringLiteral("RotateAccountsStrategy")).toString(), QStringLiteral("0"));
    EXPECT_EQ(StoredValue(QStringLiteral("RotateAccountsSequentially")).toString(), QStringLiteral("1"));

    // From now on the strategy value wins.
    StoreRaw({{"RotateAccountsSequentially", 0}, {"RotateAccountsStrategy", 2}});
    // Once a strategy is stored it wins over the old flag.
    EXPECT_EQ(TSettings().RotateAccountsStrategy(), rasLeastUsed);
    QFile::remove(ConfigFile());
    StoreRaw({{"RotateAccountsSequentially", 0}});
    // With the file removed and only flag 0 left, the result is random, so the flag still decides
    // when no strategy is stored.
    EXPECT_EQ(TSettings().RotateAccountsStrategy(), rasRandom);
}

TEST_F(SettingsTest, MissingValuesKeepWhatTheSettingsHold) {
    TSettings settings;
    settings.SetProxyTtlSeconds(5);
    StoreRaw({{"ReplyTo", QStringLiteral("me@example.com")}});
    // LoadSettings reads into a live object. ReplyTo, now on disk, is taken, while
    // ProxyTtlSeconds, absent from the file, keeps the 5 set in memory instead of returning to 60.
    settings.LoadSettings();
    EXPECT_EQ(settings.ReplyTo(), QStringLiteral("me@example.com"));
    EXPECT_EQ(settings.ProxyTtlSeconds(), 5);
}

TEST_F(SettingsTest, AnUnreadableSettingsFileLeavesDefaultsAndIsNotOverwritten) {
    // A folder where the file should be: it can be neither read nor written.
    QDir().mkpath(ConfigFile());
    {
        // Reading fails quietly into defaults, and the save below throws nothing.
        TSettings settings;
        EXPECT_EQ(settings.ProxyTtlSeconds(), 60);
        settings.SetProxyTtlSeconds(7);
        settings.SaveSettings();
    }
    // Still a folder: neither the save nor the destructor replaced it with a file.
    EXPECT_TRUE(QFileInfo(ConfigFile()).isDir());
    // Removed here because the next test's SetUp only removes files.
    QDir(ConfigFile()).removeRecursively();
}

TEST_F(SettingsTest, WrongKindsAndRangesAreRefused) {
    TSettings settings;
    // Each accessor checks the key's kind and range. Boolean on an integer key, text on a boolean
    // key, 3 outside the strategy range and any write to the read-only legacy key all throw.
    EXPECT_THROW(settings.Boolean(TSettingsKey::ProxyTtlSeconds), Exception);
    EXPECT_THROW(settings.SetText(TSettingsKey::AutoSaveSearches, QStringLiteral("x")), Exception);
    EXPECT_THROW(settings.SetInteger(TSettingsKey::RotateAccountsStrategy, 3), Exception);
    EXPECT_THROW(settings.SetValue(TSettingsKey::RotateAccountsSequentially, true), Exception);
    // A refused write leaves the stored value as it was.
    EXPECT_EQ(settings.RotateAccountsStrategy(), rasLeastUsed);
}

TEST_F(SettingsTest, OtherValuesInTheSameScopeAreKept) {
    // Names TSettings does not define must survive its load and its write.
    StoreRaw({{"gbResultsWidth", 640}, {"first_run", 0}});
    // Written outside TSettings; the checks below show that a TSettings lifetime keeps it and that
    // the boolean is stored as "1".
    SetHasLoggedIn(true);
    { const TSettings settings; }
    const auto stored = OpenSettingsKey();
    EXPECT_EQ(ReadSettingsInteger(*stored, QStringLiteral("gbResultsWidth"), 0), 640);
    EXPECT_TRUE(stored->contains(QStringLiteral("first_run")));
    EXPECT_TRUE(ReadSettingsBoolean(*stored, QStringLiteral("HasLoggedIn"), false));
    EXPECT_EQ(stored->value(QStringLiteral("HasLoggedIn")).toString(), QStringLiteral("1"));
    // A missing name yields the given fallback.
    EXPECT_EQ(ReadSettingsText(*stored, QStringLiteral("missing"), QStringLiteral("d")), QStringLiteral("d"));
}

TEST_F(SettingsTest, TextMessageAddresses) {
    // Only the digits are kept, and a text with none gives an empty string.
    EXPECT_EQ(GetNumber(QStringLiteral("+1 (555) 010-9999")), QStringLiteral("15550109999"));
    EXPECT_EQ(GetNumber(QStringLiteral("no digits")), QString());

    // Only id 0 has a gateway domain; every other id gives nothing.
    const TGatewayDomainLookup networks = [](int aId) -> std::optional<QString> {
        if (aId == 0) {
            return QStringLiteral("txt.example.net");
        }
        return std::nullopt;
    };
    struct Case {
        bool alternative;
        int id;
        const char* domain;
        bool canSend;
        const char* address; // empty: an error
    };
    // Read the rows this way. Id -1 without the alternative cannot send. A known id ignores the
    // alternative domain. An id unknown to the lookup can send, but building its address throws.
    // With the alternative on, an empty domain cannot send yet still gives an address ending in
    // "@", and a set domain is used whatever the id.
    const Case cases[] = {
        {false, -1, "", false, ""},
        {false, 0, "", true, "15550109999@txt.example.net"},
        {false, 0, "sms.example.org", true, "15550109999@txt.example.net"},
        {false, 42, "", true, ""}, // a network that is no longer in the list
        {true, 0, "", false, "15550109999@"},
        {true, -1, "sms.example.org", true, "15550109999@sms.example.org"},
    };
    TSettings settings;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.alternative << " " << c.id << " " << c.domain);
        settings.SetUseAlternativeGSMNetwork(c.alternative);
        settings.SetGSMNetworkID(c.id);
        settings.SetAlternativeGSMNetwork(QString::fromLatin1(c.domain));
        EXPECT_EQ(settings.CanSendSMS(), c.canSend);
        // An empty address string marks the cases that must throw.
        if (*c.address != 0) {
            EXPECT_EQ(settings.GetEmailToSMSAddress(QStringLiteral("+1 (555) 010-9999"), networks),
                      QString::fromLatin1(c.address));
        } else {
            EXPECT_THROW(settings.GetEmailToSMSAddress(QStringLiteral("+1 (555) 010-9999"), networks),
                         Exception);
        }
    }
}

TEST_F(SettingsTest, AutoStartEntryAppearsAndDisappears) {
    const QString path = AutoStartEntryPath();
    // The entry lies in the autostart folder of the generic config location, which follows the
    // test's XDG_CONFIG_HOME.
    EXPECT_EQ(path, QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                        QStringLiteral("/autostart/quorvane.desktop"));
    // SetUp removed any entry, so autostart starts off.
    EXPECT_FALSE(TSettings::GetAutoStart(QStringLiteral("free_user")));

    TSettings::SetAutoStart(QStringLiteral("free_user"), true);
    ASSERT_TRUE(QFileInfo::exists(path));
    EXPECT_TRUE(TSettings::GetAutoStart(QStringLiteral("free_user")));
    // The entry names its user in the -u argument, so it does not count as on for another name.
    EXPECT_FALSE(TSettings::GetAutoStart(QStringLiteral("someone_else")));
    const QString entry = ReadFile(path);
    EXPECT_TRUE(entry.startsWith(QStringLiteral("[Desktop Entry]\n")));
    EXPECT_TRUE(entry.contains(QStringLiteral("\nType=Application\n")));
    // The Exec line runs this very executable, quoted by DesktopExecArgument, followed by -u and
    // the quoted user.
    EXPECT_TRUE(entry.contains(QStringLiteral("\nExec=") +
                               DesktopExecArgument(QCoreApplication::applicationFilePath()) +
                               QStringLiteral(" -u \"free_user\"\n")))
        << entry.toStdString();

    // Off for another user leaves this user's entry alone.
    TSettings::SetAutoStart(QStringLiteral("someone_else"), false);
    EXPECT_TRUE(TSettings::GetAutoStart(QStringLiteral("free_user")));

    TSettings::SetAutoStart(QStringLiteral("free_user"), false);
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_FALSE(TSettings::GetAutoStart(QStringLiteral("free_user")));
    TSettings::SetAutoStart(QStringLiteral("free_user"), false); // nothing to remove: no error
}

TEST_F(SettingsTest, AnEntryForNoParticularUserIsReplaced) {
    const QString path = AutoStartEntryPath();
    WriteFile(path,
              QStringLiteral("[Desktop Entry]\nType=Application\nName=Quorvane\nExec=\"/old/quorvane\"\n"));
    // An entry with no -u argument counts as on for any user.
    EXPECT_TRUE(TSettings::GetAutoStart(QStringLiteral("free_user")));

    TSettings::SetAutoStart(QStringLiteral("free_user"), true);
    // Turning it on rewrites the entry with this program and this user.
    EXPECT_FALSE(ReadFile(path).contains(QStringLiteral("/old/quorvane")));
    EXPECT_TRUE(TSettings::GetAutoStart(QStringLiteral("free_user")));

    WriteFile(path, QStringLiteral("[Desktop Entry]\nExec=\"/old/quorvane\"\n"));
    TSettings::SetAutoStart(QStringLiteral("free_user"), false);
    // Turning it off also removes an entry that names no user.
    EXPECT_FALSE(QFileInfo::exists(path));

    // An entry the desktop has switched off does not count.
    WriteFile(path, QStringLiteral("[Desktop Entry]\nExec=quorvane\nX-GNOME-Autostart-enabled=false\n"));
    EXPECT_FALSE(TSettings::GetAutoStart(QStringLiteral("free_user")));
    WriteFile(path, QStringLiteral("[Desktop Entry]\nExec=quorvane\nHidden=true\n"));
    EXPECT_FALSE(TSettings::GetAutoStart(QStringLiteral("free_user")));
}

TEST_F(SettingsTest, AutoStartCommandLineIsQuoted) {
    struct Case {
        const char* argument;
        const char* quoted;  // as the Exec line's argument
        const char* written; // after the value escapes of the entry file
    };
    const Case cases[] = {
        {"free_user", "\"free_user\"", "\"free_user\""},
        {"a b", "\"a b\"", "\"a b\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\"", "\"say \\\\\"hi\\\\\"\""},
        {"$HOME`id`", "\"\\$HOME\\`id\\`\"", "\"\\\\$HOME\\\\`id\\\\`\""},
        {"back\\slash", "\"back\\\\slash\"", "\"back\\\\\\\\slash\""},
        {"100%", "\"100%%\"", "\"100%%\""},
        {"two\nlines", "\"two\nlines\"", "\"two\\nlines\""},
        {"", "\"\"", "\"\""},
    };
    for (const Case& c : cases) {
        const QString argument = QString::fromUtf8(c.argument);
        EXPECT_EQ(DesktopExecArgument(argument), QString::fromUtf8(c.quoted)) << c.argument;
        // Three steps are checked per case. Exec quoting puts a backslash before a quote, dollar,
        // backtick or backslash and doubles percent. The value escaping then doubles every
        // backslash and writes a newline as \n.
        EXPECT_EQ(DesktopEscapeValue(DesktopExecArgument(argument)), QString::fromUtf8(c.written))
            << c.argument;
        // Unescaping the written form gives back the Exec argument exactly.
        EXPECT_EQ(DesktopUnescapeValue(QString::fromUtf8(c.written)), QString::fromUtf8(c.quoted))
            << c.argument;
    }
    // Each leading or trailing space becomes \s, one in front and two behind here, while inner
    // spaces stay.
    EXPECT_EQ(DesktopEscapeValue(QStringLiteral(" lead and trail  ")),
              QStringLiteral("\\slead and trail\\s\\s"));

    // Odd user names survive the entry file, and the program path is quoted the same way.
    for (const char* name : {"say \"hi\" $x `y` \\z 5%", "  spaced  ", "tab\there"}) {
        const QString user = QString::fromUtf8(name);
        // An explicit program path with a space and a quote, so the path's quoting is checked
        // alongside the user's.
        SetAutoStartEntry(user, true, QStringLiteral("/opt/my programs/quor\"vane"));
        EXPECT_TRUE(GetAutoStartEntry(user)) << name;
        // The path's quote is escaped by Exec quoting, and that backslash is doubled again by the
        // value escaping.
        EXPECT_TRUE(ReadFile(AutoStartEntryPath())
                        .contains(QStringLiteral("Exec=\"/opt/my programs/quor\\\\\"vane\" -u ")));
        SetAutoStartEntry(user, false, QString());
        // Turning it off for the same odd name removes the file, which shows the user was read
        // back from the entry correctly.
        EXPECT_FALSE(QFileInfo::exists(AutoStartEntryPath())) << name;
    }
}
