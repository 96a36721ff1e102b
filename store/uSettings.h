// The program's user settings: one table of keys (stored name, kind, default) read in one pass at
// start and written in one pass on save, in the per-user settings scope "TolvexSolutions/Quorvane".
// Also the start-with-the-desktop entry and the small free helpers that go with the settings.
#pragma once

#include "uColorSettings.h"
#include "uColumnSettings.h"
#include "uProxySettings.h"
#include "uVCriticalSection.h"

#include <QString>
#include <QVariant>
#include <climits>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QSettings;

enum TRotateAccountsStrategy : int { rasSequential = 0, rasRandom = 1, rasLeastUsed = 2 };

// Every stored value, in the order it is read and written.
enum class TSettingsKey : int {
    UseAlternativeGSMNetwork,
    GSMNetworkID,
    AlternativeGSMNetwork,
    SecondsToWaitUntilConnect,
    VisibleColumns,
    CriteriaPanelWidth,
    PreviewPanelHeight,
    PreviewPanelWidth,
    NetworkRequestTimeoutSeconds,
    ContactInfoExtractionSeconds,
    DisableNetworkCompression,
    UseChromeForCraigslistRequests,
    UseBrowserToExtractCraigslistContactInfo,
    ProxyTtlSeconds,
    DontUseProxiesForWebPreview,
    ShowMobileVersionInWebPreview,
    AutoSaveSearches,
    ColorSettings,
    ColumnSettings,
    ProxySettings,
    CriteriaSplitterBalloonHintShown,
    MsgBoxNewResults,
    MinimizeToTray,
    ShowUnreachableURLErrors,
    ShowSearchWizzard,
    CriteriaHidden,
    OrentationLandscape,
    ResultsAsThumbnails,
    HighlightKeywords,
    EmailAccountsUsageLimit,
    AccountUsageLimitInterval,
    ReplyTo,
    SendEmailDelaySeconds,
    RotateAccountsSequentially,
    RotateAccountsStrategy,
    StopSendingEmailsWhenAllAccountsDepleted,
    // How long a reply, auto-reply or auto-run script may run before it is stopped.
    ScriptTimeLimitSeconds,
    ScaleToFitResolution,
    IsCefSingleProcess,
    // The maker's mail relay and web service.
    RelayHost,
    RelayAuth,
    RelaySenderAccount,
    RelayErrorReportSenderAccount,
    RelaySupportRecipient,
    ServiceBaseUrl,
    // The maker's picture that mails show for a result without a picture of its own.
    PlaceholderPictureUrl,
    Count
};

enum class TSettingsKind {
    Boolean,        // stored as the integer 1 or 0; read as true when not 0
    Integer,        // 32-bit
    Text,           //
    Landscape,      // Boolean stored as 1 or 0, but read as true only when 1
    LegacyRotation, // read only: true picks sequential rotation, false random; never written
    ColorSettings,  // the text of the owned colour settings
    ColumnSettings, // the text of the owned column settings
    ProxySettings,  // the text of the owned older single-proxy settings
};

struct TSettingsKeyDef {
    TSettingsKey Key;
    QString Name; // the stored name, case as written
    TSettingsKind Kind;
    QVariant Default;
    // Integers outside this range read as unreadable.
    int Min = INT_MIN;
    int Max = INT_MAX;
    // Never logged or shown. At its built-in default it is not written at all; a changed value is
    // written protected, or, when it cannot be protected, not written (what is stored stays as it was).
    // A stored text that does not unprotect is read as it stands.
    bool Secret = false;
};

// The whole table, in TSettingsKey order.
const std::vector<TSettingsKeyDef>& SettingsKeys();
const TSettingsKeyDef& SettingsKeyDef(TSettingsKey aKey);

// The settings scope that every stored setting and window-layout value lives in.
std::unique_ptr<QSettings> OpenSettingsKey();

// Readers for stored values of any origin: a missing or unreadable value gives aDefault.
bool ReadSettingsBoolean(const QSettings& aSettings, const QString& aName, bool aDefault);
int ReadSettingsInteger(const QSettings& aSettings, const QString& aName, int aDefault);
QString ReadSettingsText(const QSettings& aSettings, const QString& aName, const QString& aDefault);

// Looks up the e-mail-to-SMS gateway domain of a mobile network by its id; nullopt when unknown.
using TGatewayDomainLookup = std::function<std::optional<QString>(int aNetworkId)>;

class TSettings : public TThreadSafeObject {
public:
    // Sets every default, then reads the stored values.
    TSettings();
    // Writes every value back.
    ~TSettings() override;
    TSettings(const TSettings&) = delete;
    TSettings& operator=(const TSettings&) = delete;

    // Reads every value that is stored; a value that is missing keeps its current value, one that
    // cannot be read gets its default. When the settings cannot be read nothing changes.
    void LoadSettings();
    // Writes every value. When the settings cannot be written nothing is written.
    void SaveSettings();

    // Table access. Boolean() and SetBoolean() also serve the landscape flag; the owned settings
    // objects are reached through their texts (the proxy password in plain text, as held in memory).
    QVariant Value(TSettingsKey aKey) const;
    void SetValue(TSettingsKey aKey, const QVariant& aValue);
    bool Boolean(TSettingsKey aKey) const;
    void SetBoolean(TSettingsKey aKey, bool aValue);
    int Integer(TSettingsKey aKey) const;
    void SetInteger(TSettingsKey aKey, int aValue);
    QString Text(TSettingsKey aKey) const;
    void SetText(TSettingsKey aKey, const QString& aValue);

    TColorSettings& ColorSettings() const { return *fColorSettings; }
    TColumnsSettings& ColumnsSettings() const { return *fColumnsSettings; }
    TProxySettings& ProxySettings() const { return *fProxySettings; }

#define QV_SETTINGS_BOOLEAN(name)                                                                            \
    bool name() const {                                                                                      \
        return Boolean(TSettingsKey::name);                                                                  \
    }                                                                                                        \
    void Set##name(bool aValue) {                                                                            \
        SetBoolean(TSettingsKey::name, aValue);                                                              \
    }
#define QV_SETTINGS_INTEGER(name)                                                                            \
    int name() const {                                                                                       \
        return Integer(TSettingsKey::name);                                                                  \
    }                                                                                                        \
    void Set##name(int aValue) {                                                                             \
        SetInteger(TSettingsKey::name, aValue);                                                              \
    }
#define QV_SETTINGS_TEXT(name)                                                                               \
    QString name() const {                                                                                   \
        return Text(TSettingsKey::name);                                                                     \
    }                                                                                                        \
    void Set##name(const QString& aValue) {                                                                  \
        SetText(TSettingsKey::name, aValue);                                                                 \
    }

    QV_SETTINGS_BOOLEAN(UseAlternativeGSMNetwork)
    QV_SETTINGS_INTEGER(GSMNetworkID)
    QV_SETTINGS_TEXT(AlternativeGSMNetwork)
    QV_SETTINGS_INTEGER(SecondsToWaitUntilConnect)
    QV_SETTINGS_TEXT(VisibleColumns)
    QV_SETTINGS_INTEGER(CriteriaPanelWidth)
    QV_SETTINGS_INTEGER(PreviewPanelHeight)
    QV_SETTINGS_INTEGER(PreviewPanelWidth)
    QV_SETTINGS_INTEGER(NetworkRequestTimeoutSeconds)
    QV_SETTINGS_INTEGER(ContactInfoExtractionSeconds)
    QV_SETTINGS_BOOLEAN(DisableNetworkCompression)
    QV_SETTINGS_BOOLEAN(UseChromeForCraigslistRequests)
    QV_SETTINGS_BOOLEAN(UseBrowserToExtractCraigslistContactInfo)
    QV_SETTINGS_INTEGER(ProxyTtlSeconds)
    QV_SETTINGS_BOOLEAN(DontUseProxiesForWebPreview)
    QV_SETTINGS_BOOLEAN(ShowMobileVersionInWebPreview)
    QV_SETTINGS_BOOLEAN(AutoSaveSearches)
    QV_SETTINGS_INTEGER(CriteriaSplitterBalloonHintShown)
    QV_SETTINGS_BOOLEAN(MsgBoxNewResults)
    QV_SETTINGS_BOOLEAN(MinimizeToTray)
    QV_SETTINGS_BOOLEAN(ShowUnreachableURLErrors)
    QV_SETTINGS_BOOLEAN(ShowSearchWizzard)
    QV_SETTINGS_BOOLEAN(CriteriaHidden)
    QV_SETTINGS_BOOLEAN(OrentationLandscape)
    QV_SETTINGS_BOOLEAN(ResultsAsThumbnails)
    QV_SETTINGS_BOOLEAN(HighlightKeywords)
    QV_SETTINGS_INTEGER(EmailAccountsUsageLimit)
    QV_SETTINGS_INTEGER(AccountUsageLimitInterval)
    QV_SETTINGS_TEXT(ReplyTo)
    QV_SETTINGS_INTEGER(SendEmailDelaySeconds)
    QV_SETTINGS_BOOLEAN(StopSendingEmailsWhenAllAccountsDepleted)
    QV_SETTINGS_INTEGER(ScriptTimeLimitSeconds)
    QV_SETTINGS_BOOLEAN(ScaleToFitResolution)
    QV_SETTINGS_BOOLEAN(IsCefSingleProcess)
    QV_SETTINGS_TEXT(RelayHost)
    QV_SETTINGS_TEXT(RelayAuth)
    QV_SETTINGS_TEXT(RelaySenderAccount)
    QV_SETTINGS_TEXT(RelayErrorReportSenderAccount)
    QV_SETTINGS_TEXT(RelaySupportRecipient)
    QV_SETTINGS_TEXT(ServiceBaseUrl)
    QV_SETTINGS_TEXT(PlaceholderPictureUrl)

#undef QV_SETTINGS_BOOLEAN
#undef QV_SETTINGS_INTEGER
#undef QV_SETTINGS_TEXT

    TRotateAccountsStrategy RotateAccountsStrategy() const;
    void SetRotateAccountsStrategy(TRotateAccountsStrategy aValue);

    // True when an SMS can be addressed: a chosen mobile network, or a typed gateway domain.
    bool CanSendSMS() const;
    // The digits of aPhone, "@" and the gateway domain (the typed one, or the chosen network's).
    // Raises when the chosen network is not known.
    QString GetEmailToSMSAddress(const QString& aPhone, const TGatewayDomainLookup& aGatewayDomainOf) const;

    // The start-with-the-desktop entry of this program for a user of the program.
    static bool GetAutoStart(const QString& aUserName);
    static void SetAutoStart(const QString& aUserName, bool aOn);

private:
    void ReadValue(QSettings& aSettings, const TSettingsKeyDef& aDef);
    void WriteValue(QSettings& aSettings, const TSettingsKeyDef& aDef) const;
    const TSettingsKeyDef& CheckedDef(TSettingsKey aKey, std::initializer_list<TSettingsKind> aKinds) const;

    std::vector<QVariant> fValues;
    std::unique_ptr<TColorSettings> fColorSettings;
    std::unique_ptr<TColumnsSettings> fColumnsSettings;
    std::unique_ptr<TProxySettings> fProxySettings;
};

// Writes "HasLoggedIn" into the settings scope.
void SetHasLoggedIn(bool aFlag);
// The text with only its digits "0" to "9", in order.
QString GetNumber(const QString& aText);
