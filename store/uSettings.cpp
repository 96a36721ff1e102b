/*
 * Keeps the program's user settings as a table of key definitions (stored name, kind, default,
 * range, secret flag) and a TSettings object that holds one QVariant per key under its critical
 * section. The constructor fills every value with its default and then loads the per-user native
 * store; the destructor saves, logging any failure instead of throwing. Reading is tolerant:
 * numbers may be stored as text, Booleans as numbers or "true"/"false", and anything unreadable or
 * out of range falls back to the key's default. Secret text is protected on write and unprotected
 * on read. The colour, column and proxy kinds load and save themselves through their own objects.
 */
#include "uSettings.h"

#include "uAutoStart.h"
#include "uDataProtection.h"
#include "uLogger.h"
#include "uTextUtils.h"

#include <QCoreApplication>
#include <QSettings>
#include <climits>

namespace {

// Default of VisibleColumns: one "name=true" entry per column, joined into a single text by
// JoinTextLines.
QString DefaultVisibleColumns() {
    return JoinTextLines({QStringLiteral("cbCaption=true"), QStringLiteral("cbImage=true"),
                          QStringLiteral("cbDate=true"), QStringLiteral("cbPrice=true"),
                          QStringLiteral("cbLocation=true"), QStringLiteral("cbCategory=true"),
                          QStringLiteral("cbFoundOn=true")});
}

// Entries must follow the enum's order, because every lookup indexes this vector by the key's
// numeric value; the first loop below throws on the first entry that is out of place.
std::vector<TSettingsKeyDef> MakeSettingsKeys() {
    using K = TSettingsKey;
    using T = TSettingsKind;
    // Min, Max and Secret keep TSettingsKeyDef's own initial values here; the second loop below
    // sets them for the few keys that differ.
    const auto def = [](K aKey, const char* aName, T aKind, QVariant aDefault) {
        return TSettingsKeyDef{aKey, QString::fromLatin1(aName), aKind, std::move(aDefault)};
    };
    // The second field is the name in the store, and it can differ from the enum name (the
    // orientation key is stored as "orientation"). Changing a name leaves an existing stored value
    // unread.
    std::vector<TSettingsKeyDef> keys{
        def(K::UseAlternativeGSMNetwork, "UseAlternativeGSMNetwork", T::Boolean, false),
        def(K::GSMNetworkID, "GSMNetworkID", T::Integer, -1),
        def(K::AlternativeGSMNetwork, "AlternativeGSMNetwork", T::Text, QString()),
        def(K::SecondsToWaitUntilConnect, "SecondsToWaitUntilConnect", T::Integer, 10),
        def(K::VisibleColumns, "VisibleColumns", T::Text, DefaultVisibleColumns()),
        def(K::CriteriaPanelWidth, "CriteriaPanelWidth", T::Integer, 0),
        def(K::PreviewPanelHeight, "PreviewPanelHeight", T::Integer, 0),
        def(K::PreviewPanelWidth, "PreviewPanelWidth", T::Integer, 0),
        def(K::NetworkRequestTimeoutSeconds, "NetworkRequestTimeoutSeconds", T::Integer, 1),
        def(K::ContactInfoExtractionSeconds, "ContactInfoExtractionSeconds", T::Integer, 1),
        def(K::DisableNetworkCompression, "DisableNetworkCompression", T::Boolean, false),
        def(K::UseChromeForCraigslistRequests, "UseChromeForCraigslistRequests", T::Boolean, true),
        def(K::UseBrowserToExtractCraigslistContactInfo, "UseBrowserToExtractCraigslistContactInfo2",
            T::Boolean, true),
        def(K::ProxyTtlSeconds, "ProxyTtlSeconds", T::Integer, 60),
        def(K::DontUseProxiesForWebPreview, "DontUseProxiesForWebPreview", T::Boolean, false),
        def(K::ShowMobileVersionInWebPreview, "ShowMobileVersionInWebPreview", T::Boolean, true),
        def(K::AutoSaveSearches, "AutoSaveSearches", T::Boolean, true),
        def(K::ColorSettings, "ColorSettings", T::ColorSettings, QVariant()),
        def(K::ColumnSettings, "ColumnSettings", T::ColumnSettings, QVariant()),
        def(K::ProxySettings, "ProxySettings", T::ProxySettings, QVariant()),
        def(K::CriteriaSplitterBalloonHintShown, "CriteriaSplitterBalloonHintShown", T::Integer, 0),
        def(K::MsgBoxNewResults, "MsgBoxNewResults", T::Boolean, false),
        def(K::MinimizeToTray, "MinimizeToTray", T::Boolean, false),
        def(K::ShowUnreachableURLErrors, "ShowUnreachableURLErrors", T::Boolean, false),
        def(K::ShowSearchWizzard, "ShowSearchWizzard", T::Boolean, true),
        def(K::CriteriaHidden, "CriteriaHidden", T::Boolean, false),
        def(K::OrentationLandscape, "orientation", T::Landscape, true),
        def(K::ResultsAsThumbnails, "ResultsAsThumbnails", T::Boolean, false),
        def(K::HighlightKeywords, "HighlightKeywords", T::Boolean, true),
        def(K::EmailAccountsUsageLimit, "EmailAccountsUsageLimit", T::Integer, 0),
        def(K::AccountUsageLimitInterval, "AccountUsageLimitInterval", T::Integer, 0),
        def(K::ReplyTo, "ReplyTo", T::Text, QString()),
        def(K::SendEmailDelaySeconds, "SendEmailDelaySeconds", T::Integer, 0),
        def(K::RotateAccountsSequentially, "RotateAccountsSequentially", T::LegacyRotation, QVariant()),
        def(K::RotateAccountsStrategy, "RotateAccountsStrategy", T::Integer, int(rasLeastUsed)),
        def(K::StopSendingEmailsWhenAllAccountsDepleted, "StopSendingEmailsWhenAllAccountsDepleted",
            T::Boolean, false),
        def(K::ScriptTimeLimitSeconds, "ScriptTimeLimitSeconds", T::Integer, 300),
        def(K::ScaleToFitResolution, "ScaleToFitResolution", T::Boolean, false),
        def(K::IsCefSingleProcess, "IsCefSingleProcess", T::Boolean, false),
        def(K::RelayHost, "RelayHost", T::Text, QStringLiteral("www.tolvexsolutions.com")),
        def(K::RelayAuth, "RelayAuth", T::Text, QStringLiteral("tavrel")),
        def(K::RelaySenderAccount, "RelaySenderAccount", T::Text,
            QStringLiteral("notifications@tolvexsolutions.com")),
        def(K::RelayErrorReportSenderAccount, "RelayErrorReportSenderAccount", T::Text,
            QStringLiteral("errors@tolvexsolutions.com")),
        def(K::RelaySupportRecipient, "RelaySupportRecipient", T::Text,
            QStringLiteral("support@tolvexsolutions.com")),
        def(K::ServiceBaseUrl, "ServiceBaseUrl", T::Text,
            QStringLiteral("https://www.tolvexsolutions.com/service/")),
        def(K::PlaceholderPictureUrl, "PlaceholderPictureUrl", T::Text,
            QStringLiteral("https://www.tolvexsolutions.com/img/page/image_empty_300x168.png")),
    };
    // For example, if entry 5 held key 6, this throws naming that entry. It runs once, on the
    // first call to SettingsKeys.
    for (std::size_t i = 0; i < keys.size(); ++i) {
        // Lookups index the table by key.
        if (static_cast<std::size_t>(keys[i].Key) != i) {
            throw Exception(
                QStringLiteral("The settings table is out of order at \"%1\".").arg(keys[i].Name));
        }
    }
    // RotateAccountsStrategy is limited to rasSequential through rasLeastUsed, and
    // ScriptTimeLimitSeconds to 1 through 86400 seconds (one day). ReadValue and SetInteger both
    // enforce these limits. RelayAuth is marked secret so it is protected on disk.
    for (TSettingsKeyDef& key : keys) {
        if (key.Key == K::RotateAccountsStrategy) {
            key.Min = rasSequential;
            key.Max = rasLeastUsed;
        } else if (key.Key == K::ScriptTimeLimitSeconds) {
            key.Min = 1;
            key.Max = 24 * 60 * 60;
        } else if (key.Key == K::RelayAuth) {
            key.Secret = true;
        }
    }
    return keys;
}

// Text is trimmed and parsed in base 10, so " 42 " gives 42, while "0x10" and "4.5" fail. Other
// types go through QVariant::toLongLong.
std::optional<qint64> ReadWholeNumber(const QVariant& aValue) {
    bool ok = false;
    const qint64 value = aValue.typeId() == QMetaType::QString
                             ? aValue.toString().trimmed().toLongLong(&ok, 10)
                             : aValue.toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

// An out-of-range value is rejected rather than clamped. For example, a stored 90000 for
// ScriptTimeLimitSeconds gives nullopt, and ReadValue then uses the default of 300. Because the
// range check comes first and both bounds are ints, the cast loses nothing.
std::optional<int> ReadInteger(const QVariant& aValue, int aMin, int aMax) {
    const auto value = ReadWholeNumber(aValue);
    if (!value || *value < aMin || *value > aMax) {
        return std::nullopt;
    }
    return static_cast<int>(*value);
}

// Tried in this order: a real bool, then any whole number (0 is false, "2" is true), then "true"
// or "false" in any case. Anything else, such as "yes", gives nullopt.
std::optional<bool> ReadBoolean(const QVariant& aValue) {
    if (aValue.typeId() == QMetaType::Bool) {
        return aValue.toBool();
    }
    if (const auto value = ReadWholeNumber(aValue)) {
        return *value != 0;
    }
    // Values written as Booleans by the settings library itself.
    const QString text = aValue.toString().trimmed();
    if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) {
        return true;
    }
    if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) {
        return false;
    }
    return std::nullopt;
}

// Never fails: any other type goes through QVariant::toString, which gives an empty text for a
// type it cannot convert.
QString ReadText(const QVariant& aValue) {
    // A hand-edited value with unquoted commas reads as a list.
    if (aValue.typeId() == QMetaType::QStringList) {
        return aValue.toStringList().join(QLatin1Char(','));
    }
    return aValue.toString();
}

} // namespace

// Built on the first call and kept for the program's life; C++ initializes a function-local static
// once, even when several threads call at the same time.
const std::vector<TSettingsKeyDef>& SettingsKeys() {
    static const std::vector<TSettingsKeyDef> keys = MakeSettingsKeys();
    return keys;
}

// at() throws std::out_of_range for a key past the table's end instead of reading past it.
const TSettingsKeyDef& SettingsKeyDef(TSettingsKey aKey) {
    return SettingsKeys().at(static_cast<std::size_t>(aKey));
}

// Each call opens a new QSettings on the same per-user store, in the platform's native format,
// under fixed organization and application names.
std::unique_ptr<QSettings> OpenSettingsKey() {
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                       QStringLiteral("TolvexSolutions"), QStringLiteral("Quorvane"));
}

// Readers for names outside the table: a missing or unreadable value gives aDefault. The integer
// reader accepts the whole int range. The text reader returns any stored value as text and uses
// the default only when the name is absent.
bool ReadSettingsBoolean(const QSettings& aSettings, const QString& aName, bool aDefault) {
    return aSettings.contains(aName) ? ReadBoolean(aSettings.value(aName)).value_or(aDefault) : aDefault;
}

int ReadSettingsInteger(const QSettings& aSettings, const QString& aName, int aDefault) {
    return aSettings.contains(aName)
               ? ReadInteger(aSettings.value(aName), INT_MIN, INT_MAX).value_or(aDefault)
               : aDefault;
}

QString ReadSettingsText(const QSettings& aSettings, const QString& aName, const QString& aDefault) {
    return aSettings.contains(aName) ? ReadText(aSettings.value(aName)) : aDefault;
}

// Every slot gets its default in table order before LoadSettings, so fValues has an entry for each
// key even when nothing is stored. The three sub-objects must exist first, because ReadValue calls
// their Load.
TSettings::TSettings()
    : TThreadSafeObject(QStringLiteral("TSettings"))
    , fColorSettings(std::make_unique<TColorSettings>())
    , fColumnsSettings(std::make_unique<TColumnsSettings>())
    , fProxySettings(std::make_unique<TProxySettings>()) {
    for (const TSettingsKeyDef& def : SettingsKeys()) {
        fValues.push_back(def.Default);
    }
    LoadSettings();
}

// Exceptions are caught here because one escaping a destructor would end the program.
TSettings::~TSettings() {
    try {
        SaveSettings();
    } catch (...) {
        Logger().Error(QStringLiteral("Could not save the settings: ") + CurrentExceptionMessage());
    }
}

// If the store reports an error, every value keeps what it had. Keys are read in table order: the
// legacy rotation entry comes before RotateAccountsStrategy, so a stored strategy overwrites what
// the legacy value set.
void TSettings::LoadSettings() {
    const TVLock lock(CriticalSection());
    const auto settings = OpenSettingsKey();
    if (settings->status() != QSettings::NoError) {
        return;
    }
    for (const TSettingsKeyDef& def : SettingsKeys()) {
        ReadValue(*settings, def);
    }
}

// When the store cannot be written, nothing is written and only a warning is logged. Write errors
// surface in status() only after sync.
void TSettings::SaveSettings() {
    const TVLock lock(CriticalSection());
    const auto settings = OpenSettingsKey();
    if (!settings->isWritable()) {
        Logger().Warning(
            QStringLiteral("The settings file \"%1\" cannot be written.").arg(settings->fileName()));
        return;
    }
    for (const TSettingsKeyDef& def : SettingsKeys()) {
        WriteValue(*settings, def);
    }
    settings->sync();
    if (settings->status() != QSettings::NoError) {
        Logger().Warning(
            QStringLiteral("Could not write the settings file \"%1\".").arg(settings->fileName()));
    }
}

// An absent name leaves the current value as it is. An unreadable value falls back to the
// definition's default, not to the current value.
void TSettings::ReadValue(QSettings& aSettings, const TSettingsKeyDef& aDef) {
    if (!aSettings.contains(aDef.Name)) {
        return;
    }
    QVariant& value = fValues[static_cast<std::size_t>(aDef.Key)];
    const QVariant stored = aSettings.value(aDef.Name);
    switch (aDef.Kind) {
    case TSettingsKind::Boolean:
        value = ReadBoolean(stored).value_or(aDef.Default.toBool());
        break;
    case TSettingsKind::Integer:
        value = ReadInteger(stored, aDef.Min, aDef.Max).value_or(aDef.Default.toInt());
        break;
    case TSettingsKind::Text:
        value = ReadText(stored);
        // A text with the protected prefix that comes back from UnprotectString unchanged could
        // not be opened, so the default replaces it.
        if (aDef.Secret) {
            const QString text = value.toString();
            value = UnprotectString(text);
            // A protected value that no longer opens (the user's key is gone) is no use as it stands.
            if (text.startsWith(kProtectedPrefix) && value.toString() == text) {
                value = aDef.Default;
            }
        }
        break;
    // Stored as a number: 1 means landscape, and any other number means portrait. Text that is not
    // a number, such as "true", falls back to the default of true.
    case TSettingsKind::Landscape: {
        const auto number = ReadInteger(stored, INT_MIN, INT_MAX);
        value = number ? *number == 1 : aDef.Default.toBool();
        break;
    }
    // A stored true sets the strategy slot to rasSequential, and false sets it to rasRandom. The
    // legacy key's own slot stays an empty QVariant.
    case TSettingsKind::LegacyRotation:
        if (const auto sequential = ReadBoolean(stored)) {
            fValues[static_cast<std::size_t>(TSettingsKey::RotateAccountsStrategy)] =
                int(*sequential ? rasSequential : rasRandom);
        }
        break;
    // Reached only when the store holds a value under the entry's own name, because of the check
    // at the top. The object then reads its values from the whole store.
    case TSettingsKind::ColorSettings:
        fColorSettings->Load(aSettings);
        break;
    case TSettingsKind::ColumnSettings:
        fColumnsSettings->Load(aSettings);
        break;
    case TSettingsKind::ProxySettings:
        fProxySettings->Load(aSettings);
        break;
    }
}

// Booleans are written as 1 or 0. ReadBoolean reads these back as numbers, and the Landscape
// reader maps 1 to true.
void TSettings::WriteValue(QSettings& aSettings, const TSettingsKeyDef& aDef) const {
    const QVariant& value = fValues[static_cast<std::size_t>(aDef.Key)];
    switch (aDef.Kind) {
    case TSettingsKind::Boolean:
    case TSettingsKind::Landscape:
        aSettings.setValue(aDef.Name, value.toBool() ? 1 : 0);
        break;
    case TSettingsKind::Integer:
        aSettings.setValue(aDef.Name, value.toInt());
        break;
    case TSettingsKind::Text:
        // A secret equal to its default is removed from the store. Otherwise it is written in
        // protected form. If protection throws, the error is logged and the earlier stored value
        // stays, so the store may hold an older secret.
        if (!aDef.Secret) {
            aSettings.setValue(aDef.Name, value.toString());
        } else if (value == aDef.Default) {
            // The built-in value never needs to be on disk.
            aSettings.remove(aDef.Name);
        } else {
            try {
                aSettings.setValue(aDef.Name, ProtectString(value.toString()));
            } catch (const Exception& e) {
                // Never in the clear: what is stored stays as it was.
                Logger().Error(QStringLiteral("The setting \"%1\" was not saved: it could not be protected. ")
                                   .arg(aDef.Name) +
                               e.Message());
            }
        }
        break;
    // Only read, never written, so the legacy name stays in the store as it was.
    case TSettingsKind::LegacyRotation:
        break;
    case TSettingsKind::ColorSettings:
        fColorSettings->Save(aSettings);
        break;
    case TSettingsKind::ColumnSettings:
        fColumnsSettings->Save(aSettings);
        break;
    case TSettingsKind::ProxySettings:
        fProxySettings->Save(aSettings);
        break;
    }
}

// Returns the definition when its kind is one of aKinds, and otherwise throws naming the setting.
// The typed getters and setters call it before taking the lock, to reject the wrong accessor.
const TSettingsKeyDef& TSettings::CheckedDef(TSettingsKey aKey,
                                             std::initializer_list<TSettingsKind> aKinds) const {
    const TSettingsKeyDef& def = SettingsKeyDef(aKey);
    for (const TSettingsKind kind : aKinds) {
        if (def.Kind == kind) {
            return def;
        }
    }
    throw Exception(QStringLiteral("The setting \"%1\" is not of the kind asked for.").arg(def.Name));
}

// The composite kinds are rendered as text by their own objects, without the settings lock; the
// proxy text includes the proxy password. The legacy kind gives an invalid QVariant. Every other
// kind is copied under the lock.
QVariant TSettings::Value(TSettingsKey aKey) const {
    const TSettingsKeyDef& def = SettingsKeyDef(aKey);
    switch (def.Kind) {
    case TSettingsKind::ColorSettings:
        return fColorSettings->SaveToText();
    case TSettingsKind::ColumnSettings:
        return fColumnsSettings->SaveToText();
    case TSettingsKind::ProxySettings:
        return fProxySettings->ToText(fProxySettings->Password());
    case TSettingsKind::LegacyRotation:
        return {};
    default: {
        const TVLock lock(CriticalSection());
        return fValues[static_cast<std::size_t>(aKey)];
    }
    }
}

// Converts aValue through QVariant and goes through the typed setters, so an integer still gets
// its range check. Colour settings first go back to their defaults, so keys missing from the text
// take defaults; column settings are cleared first.
void TSettings::SetValue(TSettingsKey aKey, const QVariant& aValue) {
    const TSettingsKeyDef& def = SettingsKeyDef(aKey);
    switch (def.Kind) {
    case TSettingsKind::Boolean:
    case TSettingsKind::Landscape:
        SetBoolean(aKey, aValue.toBool());
        break;
    case TSettingsKind::Integer:
        SetInteger(aKey, aValue.toInt());
        break;
    case TSettingsKind::Text:
        SetText(aKey, aValue.toString());
        break;
    case TSettingsKind::LegacyRotation:
        throw Exception(QStringLiteral("The setting \"%1\" is only read, never set.").arg(def.Name));
    case TSettingsKind::ColorSettings:
        fColorSettings->RestoreDefaults();
        fColorSettings->LoadFromText(aValue.toString());
        break;
    case TSettingsKind::ColumnSettings:
        fColumnsSettings->Clear();
        fColumnsSettings->LoadFromText(aValue.toString());
        break;
    case TSettingsKind::ProxySettings:
        fProxySettings->FromText(aValue.toString());
        break;
    }
}

// The Landscape kind is accepted as well, because it is held as a bool.
bool TSettings::Boolean(TSettingsKey aKey) const {
    CheckedDef(aKey, {TSettingsKind::Boolean, TSettingsKind::Landscape});
    const TVLock lock(CriticalSection());
    return fValues[static_cast<std::size_t>(aKey)].toBool();
}

void TSettings::SetBoolean(TSettingsKey aKey, bool aValue) {
    CheckedDef(aKey, {TSettingsKind::Boolean, TSettingsKind::Landscape});
    const TVLock lock(CriticalSection());
    fValues[static_cast<std::size_t>(aKey)] = aValue;
}

int TSettings::Integer(TSettingsKey aKey) const {
    CheckedDef(aKey, {TSettingsKind::Integer});
    const TVLock lock(CriticalSection());
    return fValues[static_cast<std::size_t>(aKey)].toInt();
}

// For example, ScriptTimeLimitSeconds set to 0 throws "takes values from 1 to 86400, not 0", and
// the stored value stays unchanged.
void TSettings::SetInteger(TSettingsKey aKey, int aValue) {
    const TSettingsKeyDef& def = CheckedDef(aKey, {TSettingsKind::Integer});
    if (aValue < def.Min || aValue > def.Max) {
        throw Exception(QStringLiteral("The setting \"%1\" takes values from %2 to %3, not %4.")
                            .arg(def.Name)
                            .arg(def.Min)
                            .arg(def.Max)
                            .arg(aValue));
    }
    const TVLock lock(CriticalSection());
    fValues[static_cast<std::size_t>(aKey)] = aValue;
}

QString TSettings::Text(TSettingsKey aKey) const {
    CheckedDef(aKey, {TSettingsKind::Text});
    const TVLock lock(CriticalSection());
    return fValues[static_cast<std::size_t>(aKey)].toString();
}

void TSettings::SetText(TSettingsKey aKey, const QString& aValue) {
    CheckedDef(aKey, {TSettingsKind::Text});
    const TVLock lock(CriticalSection());
    fValues[static_cast<std::size_t>(aKey)] = aValue;
}

// The cast is meaningful because the value was range-checked both when read and when set.
TRotateAccountsStrategy TSettings::RotateAccountsStrategy() const {
    return static_cast<TRotateAccountsStrategy>(Integer(TSettingsKey::RotateAccountsStrategy));
}

void TSettings::SetRotateAccountsStrategy(TRotateAccountsStrategy aValue) {
    SetInteger(TSettingsKey::RotateAccountsStrategy, aValue);
}

// With the alternative network chosen, it needs a non-empty domain. Otherwise it needs a network
// id of 0 or more; the default of -1 means no network has been chosen.
bool TSettings::CanSendSMS() const {
    const TVLock lock(CriticalSection());
    if (UseAlternativeGSMNetwork()) {
        return !AlternativeGSMNetwork().isEmpty();
    }
    return GSMNetworkID() >= 0;
}

// The three values are copied together under the lock, so they come from one consistent state. The
// lookup below runs after the lock is released.
QString TSettings::GetEmailToSMSAddress(const QString& aPhone,
                                        const TGatewayDomainLookup& aGatewayDomainOf) const {
    bool useAlternative = false;
    QString domain;
    int id = -1;
    {
        const TVLock lock(CriticalSection());
        useAlternative = UseAlternativeGSMNetwork();
        domain = AlternativeGSMNetwork();
        id = GSMNetworkID();
    }
    // The network list is asked outside the settings lock: it has a lock of its own.
    if (!useAlternative) {
        // An empty lookup function is treated like an unknown id, and both throw. For example,
        // phone "+1 (20) 300-40" with domain d gives "12030040@d".
        const auto found = aGatewayDomainOf ? aGatewayDomainOf(id) : std::nullopt;
        if (!found) {
            throw Exception(
                QStringLiteral("The mobile network with id %1 is not in the list of mobile networks. "
                               "Choose your mobile network in the notification settings.")
                    .arg(id));
        }
        domain = *found;
    }
    return GetNumber(aPhone) + QLatin1Char('@') + domain;
}

// Both delegate to the auto-start entry. Setting it registers the path of the running executable.
bool TSettings::GetAutoStart(const QString& aUserName) {
    return GetAutoStartEntry(aUserName);
}

void TSettings::SetAutoStart(const QString& aUserName, bool aOn) {
    SetAutoStartEntry(aUserName, aOn, QCoreApplication::applicationFilePath());
}

// Writes a name outside the table as 1 or 0 and syncs at once, without waiting for TSettings to
// save.
void SetHasLoggedIn(bool aFlag) {
    const auto settings = OpenSettingsKey();
    settings->setValue(QStringLiteral("HasLoggedIn"), aFlag ? 1 : 0);
    settings->sync();
}

// Keeps only the ASCII digits 0 to 9 and drops everything else, including other Unicode digits. A
// text without digits gives an empty result.
QString GetNumber(const QString& aText) {
    QString digits;
    for (const QChar c : aText) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            digits += c;
        }
    }
    return digits;
}
