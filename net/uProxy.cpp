/*
 * Holds one proxy's settings behind the object's lock and hands them to clients that need a route.
 * The setup, save and compare operations first take a Snapshot, so they work on a consistent copy
 * and hold the lock only while copying. The setup methods check the copy's flags and port, then
 * give the client a route or the raw host, port and credentials, and return a shared pointer to
 * this proxy. Load and Save move the fields to and from the proxies table, with the password
 * protected there. A list of weak references records which objects use the proxy.
 */
#include "uProxy.h"

#include "uDataProtection.h"
#include "uExceptions.h"
#include "uLogger.h"
#include "uObjectsStorage.h"
#include "uRedact.h"
#include "uTextUtils.h"

#include <algorithm>

// A plain copy of the fields, taken by Snapshot, so checks and routes built from it cannot see a
// setter's change halfway through.
struct TProxy::TValues {
    QString Id;
    bool IsEnabled = false;
    TProxyTypeEnum ProxyType = ptHttp;
    QString Host;
    qint32 Port = 0;
    bool IsAuthEnabled = false;
    QString AuthUsername;
    QString AuthPassword;
    bool IsHttpEnabled = false;
    bool IsSmtpEnabled = false;
    TProxyStatus Status = psUnknown;
    QString HttpException;
    QString SmtpException;
};

TProxy::TProxy()
    : TThreadSafeObject(QStringLiteral("TProxy"))
    , fId(GenerateGUID()) {}

TProxy::~TProxy() = default;

// The flags are atomics, but the lock is held for the whole copy, so all the values come from the
// same moment.
TProxy::TValues TProxy::Snapshot() const {
    const TVLock lock(CriticalSection());
    TValues values;
    values.Id = fId;
    values.IsEnabled = fIsEnabled.load();
    values.ProxyType = fProxyType;
    values.Host = fHost;
    values.Port = fPort;
    values.IsAuthEnabled = fIsAuthEnabled.load();
    values.AuthUsername = fAuthUsername;
    values.AuthPassword = fAuthPassword;
    values.IsHttpEnabled = fIsHttpEnabled.load();
    values.IsSmtpEnabled = fIsSmtpEnabled.load();
    values.Status = fStatus;
    values.HttpException = fHttpException;
    values.SmtpException = fSmtpException;
    return values;
}

void TProxy::Load(const TSQLiteStatement& aTable) {
    const auto text = [&aTable](const char* aColumn) {
        return UnEscapeSQL(aTable.ColumnText(QString::fromLatin1(aColumn)));
    };
    const auto flag = [&aTable](const char* aColumn) {
        return StoreStrToBool(aTable.ColumnText(QString::fromLatin1(aColumn)), false);
    };
    const auto number = [&aTable](const char* aColumn) {
        return static_cast<qint32>(aTable.ColumnInt(QString::fromLatin1(aColumn)));
    };
    // Read everything first, so a row that fails to read leaves the proxy as it was.
    const QString id = text("id");
    const bool isEnabled = flag("isEnabled");
    // Stored integers are cast to the enums as they are; Save writes them back with the same
    // casts.
    const auto proxyType = static_cast<TProxyTypeEnum>(number("type"));
    const QString host = text("host");
    const qint32 port = number("port");
    const bool isAuthEnabled = flag("isAuthEnabled");
    const QString authUsername = text("authUsername");
    // Reverses the ProtectString that Save applies, so the field holds the usable password.
    const QString authPassword = UnprotectString(text("authPassword"));
    const bool isHttpEnabled = flag("isHttpEnabled");
    const bool isSmtpEnabled = flag("isSmtpEnabled");
    const auto status = static_cast<TProxyStatus>(number("status"));
    const QString httpException = text("httpException");
    const QString smtpException = text("smtpException");

    const TVLock lock(CriticalSection());
    fId = id;
    fIsEnabled = isEnabled;
    fProxyType = proxyType;
    fHost = host;
    fPort = port;
    fIsAuthEnabled = isAuthEnabled;
    fAuthUsername = authUsername;
    fAuthPassword = authPassword;
    fIsHttpEnabled = isHttpEnabled;
    fIsSmtpEnabled = isSmtpEnabled;
    fStatus = status;
    fHttpException = httpException;
    fSmtpException = smtpException;
}

void TProxy::Save(TObjectsStorage& aDB) const {
    // Working on the copy lets the database work run without holding the object's lock.
    const TValues values = Snapshot();
    // Raised, not swallowed: the caller must not replace the stored rows when a password cannot be
    // protected, and it is never written in clear text instead.
    const QString storedPassword = ProtectString(values.AuthPassword);
    try {
        auto insert = aDB.SQLLiteDB().Prepare(QStringLiteral(
            "insert into proxies (id, isEnabled, type, host, port, isAuthEnabled, authUsername, "
            "authPassword, isHttpEnabled, isSmtpEnabled, status, httpException, smtpException) "
            "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
        // The 13 binds follow the column list's order. Text goes through EscapeSQL, which Load
        // reverses with UnEscapeSQL, and flags are stored as text by StoreBoolToStr.
        insert.BindText(1, EscapeSQL(values.Id))
            .BindText(2, StoreBoolToStr(values.IsEnabled))
            .BindInt(3, static_cast<qint64>(values.ProxyType))
            .BindText(4, EscapeSQL(values.Host))
            .BindInt(5, values.Port)
            .BindText(6, StoreBoolToStr(values.IsAuthEnabled))
            .BindText(7, EscapeSQL(values.AuthUsername))
            .BindText(8, EscapeSQL(storedPassword))
            .BindText(9, StoreBoolToStr(values.IsHttpEnabled))
            .BindText(10, StoreBoolToStr(values.IsSmtpEnabled))
            .BindInt(11, static_cast<qint64>(values.Status))
            .BindText(12, EscapeSQL(values.HttpException))
            .BindText(13, EscapeSQL(values.SmtpException));
        insert.Exec();
    } catch (const std::exception& e) {
        // One bad row must not stop the others; it is reported so the loss is not silent.
        Logger().Warning(
            RedactSecrets(QStringLiteral("The proxy %1:%2 could not be saved: %3")
                              .arg(values.Host, QString::number(values.Port), ExceptionMessage(e))));
    }
}

// Compares only the settings that decide how traffic goes. Id, Status and the two exception texts
// are left out, so a copy with a new id still counts as equal.
bool TProxy::Equals(const TProxy* aProxy) const {
    if (aProxy == nullptr) {
        return false;
    }
    if (aProxy == this) {
        return true;
    }
    // One lock at a time, so two threads comparing a pair both ways cannot deadlock.
    const TValues mine = Snapshot();
    const TValues theirs = aProxy->Snapshot();
    return mine.IsEnabled == theirs.IsEnabled && mine.ProxyType == theirs.ProxyType &&
           mine.Host == theirs.Host && mine.Port == theirs.Port &&
           mine.IsAuthEnabled == theirs.IsAuthEnabled && mine.AuthUsername == theirs.AuthUsername &&
           mine.AuthPassword == theirs.AuthPassword && mine.IsHttpEnabled == theirs.IsHttpEnabled &&
           mine.IsSmtpEnabled == theirs.IsSmtpEnabled;
}

QString TProxy::ToString() const {
    const TVLock lock(CriticalSection());
    return fHost + QLatin1Char(':') + QString::number(fPort);
}

// Counts this single proxy as 1 only when it is enabled both in general and for HTTP; SMTP use is
// not counted. The two flags are read one after the other, not from one snapshot.
int TProxy::GetEnabledProxiesCount() {
    return IsEnabled() && IsHttpEnabled() ? 1 : 0;
}

// Example: 8080 and 0 pass, while 65536 and -1 raise.
quint16 TProxy::CheckedPort(qint32 aPort) {
    // A port outside 16 bits would silently become another port.
    if (aPort < 0 || aPort > 65535) {
        throw Exception(QStringLiteral("The proxy port %1 is not a valid port number.").arg(aPort));
    }
    return static_cast<quint16>(aPort);
}

// Only the two SOCKS types pass. Credentials are copied only when the authentication flag is set,
// so with the flag off none are sent even if a name is stored.
TProxyRoute TProxy::SocksRoute(const TValues& aValues) {
    TProxyRoute route;
    switch (aValues.ProxyType) {
    case ptSocks4:
    case ptSocks5:
        route.Type = aValues.ProxyType;
        break;
    default:
        throw Exception(QStringLiteral("Unknown proxy type"));
    }
    route.Host = aValues.Host;
    route.Port = CheckedPort(aValues.Port);
    route.AuthEnabled = aValues.IsAuthEnabled;
    if (aValues.IsAuthEnabled) {
        route.Username = aValues.AuthUsername;
        route.Password = aValues.AuthPassword;
    }
    return route;
}

// The general flag is checked first, so a disabled proxy reports that rather than the HTTP flag.
void TProxy::CheckHttpUse(const TValues& aValues) {
    if (!aValues.IsEnabled) {
        throw Exception(QStringLiteral("The proxy is not enabled."));
    }
    if (!aValues.IsHttpEnabled) {
        throw Exception(QStringLiteral("The proxy is not enabled for browsing (HTTP)."));
    }
}

// shared_from_this needs the proxy to be owned by a std::shared_ptr, or it throws
// std::bad_weak_ptr. A failed check or a bad port raises before SetProxy, leaving the client as it
// was.
std::shared_ptr<TProxy> TProxy::SetupProxy(IHttpProxyTarget& aHttpClient) {
    const TValues values = Snapshot();
    CheckHttpUse(values);
    switch (values.ProxyType) {
    case ptSocks4:
    case ptSocks5:
        aHttpClient.SetProxy(SocksRoute(values));
        break;
    case ptHttp: {
        // An HTTP proxy gets Basic authentication with the stored credentials whenever there is a
        // user name, whatever the authentication flag says.
        TProxyRoute route;
        route.Type = ptHttp;
        route.Host = values.Host;
        route.Port = CheckedPort(values.Port);
        route.Username = values.AuthUsername;
        route.Password = values.AuthPassword;
        // Example: user name "u" with the flag off still sends u and its password, while an empty
        // name sends none even with the flag on.
        route.AuthEnabled = !values.AuthUsername.isEmpty();
        aHttpClient.SetProxy(route);
        break;
    }
    default:
        throw Exception(QStringLiteral("Unknown proxy type"));
    }
    return shared_from_this();
}

// The checks run in this order: enabled, not HTTP, SMTP flag. So an HTTP proxy with SMTP off gets
// the HTTP message, and the type picks SOCKS4 or SOCKS5 in the route.
std::shared_ptr<TProxy> TProxy::SetupProxy(ISmtpProxyTarget& aSmtpClient) {
    const TValues values = Snapshot();
    if (!values.IsEnabled) {
        throw Exception(QStringLiteral("The proxy is not enabled."));
    }
    if (values.ProxyType == ptHttp) {
        throw Exception(
            QStringLiteral("Can not use HTTP proxies for sending emails with SMTP. The proxy should be "
                           "SOCKS or you should use Quillpost instead of SMTP."));
    }
    if (!values.IsSmtpEnabled) {
        throw Exception(QStringLiteral("The proxy is not enabled for sending emails (SMTP)."));
    }
    aSmtpClient.SetProxy(SocksRoute(values));
    return shared_from_this();
}

// Ignores the type, so a SOCKS proxy is handed over too. The port is checked even when no
// procedure is given, and the credentials go over whatever the authentication flag says.
std::shared_ptr<TProxy> TProxy::HandOver(const TValues& aValues, const TProxySetupProc& aProxySetupProc) {
    CheckHttpUse(aValues);
    const quint16 port = CheckedPort(aValues.Port);
    if (aProxySetupProc) {
        aProxySetupProc(aValues.Host, port, aValues.AuthUsername, aValues.AuthPassword);
    }
    return shared_from_this();
}

std::shared_ptr<TProxy> TProxy::SetupProxy(const TProxySetupProc& aProxySetupProc) {
    return HandOver(Snapshot(), aProxySetupProc);
}

std::shared_ptr<TProxy> TProxy::SetupProxyIfHttpType(const TProxySetupProc& aProxySetupProc) {
    const TValues values = Snapshot();
    // A non-HTTP proxy returns nullptr with no checks, while an HTTP one can still raise from
    // HandOver.
    return values.ProxyType == ptHttp ? HandOver(values, aProxySetupProc) : nullptr;
}

// Checks only the general and SMTP flags, not the type or the port range. Example: host h, port
// 1080 and empty credentials give "&proxyHost=h&proxyPort=1080&proxyUsername=&proxyPassword=",
// whose leading "&" lets it follow an existing query.
QString TProxy::SetupUrlParams() const {
    const TValues values = Snapshot();
    if (!values.IsEnabled) {
        throw Exception(QStringLiteral("The proxy is not enabled."));
    }
    if (!values.IsSmtpEnabled) {
        throw Exception(QStringLiteral("The proxy is not enabled for emailing."));
    }
    return QStringLiteral("&proxyHost=") + URLEncode(values.Host) + QStringLiteral("&proxyPort=") +
           QString::number(values.Port) + QStringLiteral("&proxyUsername=") + URLEncode(values.AuthUsername) +
           QStringLiteral("&proxyPassword=") + URLEncode(values.AuthPassword);
}

// Entries are keyed by raw pointer and hold only a weak reference, so the proxy never keeps a
// consumer alive. Expired entries go first, so a new object at a freed object's address is not
// taken for the old one. An object already listed is not added again, and null is ignored.
void TProxy::AddConsumer(const std::shared_ptr<IConsumer>& aConsumer) {
    if (!aConsumer) {
        return;
    }
    const TVLock lock(CriticalSection());
    std::erase_if(fConsumers, [](const TConsumerRef& aRef) { return aRef.Consumer.expired(); });
    const bool known = std::any_of(fConsumers.begin(), fConsumers.end(),
                                   [&](const TConsumerRef& aRef) { return aRef.Key == aConsumer.get(); });
    if (!known) {
        fConsumers.push_back({aConsumer.get(), aConsumer});
    }
}

// Matches by address without locking the weak reference, so it also works after the consumer's
// owners are gone. Other expired entries are dropped on the way.
void TProxy::RemoveConsumer(const IConsumer* aConsumer) {
    const TVLock lock(CriticalSection());
    std::erase_if(fConsumers,
                  [&](const TConsumerRef& aRef) { return aRef.Key == aConsumer || aRef.Consumer.expired(); });
}

bool TProxy::HasConsumers() const {
    return GetConsumersCount() > 0;
}

int TProxy::GetConsumersCount() const {
    return static_cast<int>(GetAllConsumers().size());
}

// Expired entries are skipped but stay in the list, since this method is const; the count and the
// text built from this result cover live consumers only.
std::vector<std::shared_ptr<IConsumer>> TProxy::GetAllConsumers() const {
    const TVLock lock(CriticalSection());
    std::vector<std::shared_ptr<IConsumer>> result;
    result.reserve(fConsumers.size());
    for (const TConsumerRef& ref : fConsumers) {
        if (auto consumer = ref.Consumer.lock()) {
            result.push_back(std::move(consumer));
        }
    }
    return result;
}

// The consumers are asked for their type and name outside the lock. Example with two: a heading
// line, then "  1. Type \"Name\"" and "  2. ..." joined by CR LF.
QString TProxy::GetConsumersString() const {
    const auto consumers = GetAllConsumers();
    if (consumers.empty()) {
        return QStringLiteral("This proxy is not consumed by any entities.");
    }
    QStringList lines;
    int number = 0;
    for (const auto& consumer : consumers) {
        lines << QStringLiteral("  %1. %2 \"%3\"")
                     .arg(QString::number(++number), consumer->GetConsumerType(),
                          consumer->GetConsumerName());
    }
    return QStringLiteral("This proxy is consumed by the following entities: \r\n") +
           lines.join(QStringLiteral("\r\n"));
}

// Each getter and setter here holds the lock for its one field only, so separate calls can
// interleave with setters on other threads.
QString TProxy::Id() const {
    const TVLock lock(CriticalSection());
    return fId;
}

void TProxy::SetId(const QString& aValue) {
    const TVLock lock(CriticalSection());
    fId = aValue;
}

TProxyTypeEnum TProxy::ProxyType() const {
    const TVLock lock(CriticalSection());
    return fProxyType;
}

void TProxy::SetProxyType(TProxyTypeEnum aValue) {
    const TVLock lock(CriticalSection());
    fProxyType = aValue;
}

QString TProxy::Host() const {
    const TVLock lock(CriticalSection());
    return fHost;
}

void TProxy::SetHost(const QString& aValue) {
    const TVLock lock(CriticalSection());
    fHost = aValue;
}

qint32 TProxy::Port() const {
    const TVLock lock(CriticalSection());
    return fPort;
}

// The value is stored unchecked. CheckedPort enforces the range when a route is built or handed
// over, but SetupUrlParams passes it as stored.
void TProxy::SetPort(qint32 aValue) {
    const TVLock lock(CriticalSection());
    fPort = aValue;
}

QString TProxy::AuthUsername() const {
    const TVLock lock(CriticalSection());
    return fAuthUsername;
}

void TProxy::SetAuthUsername(const QString& aValue) {
    const TVLock lock(CriticalSection());
    fAuthUsername = aValue;
}

QString TProxy::AuthPassword() const {
    const TVLock lock(CriticalSection());
    return fAuthPassword;
}

void TProxy::SetAuthPassword(const QString& aValue) {
    const TVLock lock(CriticalSection());
    fAuthPassword = aValue;
}

TProxyStatus TProxy::Status() const {
    const TVLock lock(CriticalSection());
    return fStatus;
}

// Status and the two exception texts are saved and loaded, but they play no part in Equals or in
// any setup method.
void TProxy::SetStatus(TProxyStatus aValue) {
    const TVLock lock(CriticalSection());
    fStatus = aValue;
}

QString TProxy::HttpException() const {
    const TVLock lock(CriticalSection());
    return fHttpException;
}

void TProxy::SetHttpException(const QString& aValue) {
    const TVLock lock(CriticalSection());
    fHttpException = aValue;
}

QString TProxy::SmtpException() const {
    const TVLock lock(CriticalSection());
    return fSmtpException;
}

void TProxy::SetSmtpException(const QString& aValue) {
    const TVLock lock(CriticalSection());
    fSmtpException = aValue;
}
