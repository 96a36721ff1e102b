/*
 * Sends GET requests through a TVHttpClient built over the given proxy provider, after filling
 * numbered placeholders with encoded parameters. The answer text can then be parsed as XML or
 * JSON. Fetch runs under the object's lock and may retry a failed https request once over http.
 * TVsRESTConnection puts its base URL in front of each path; when the whole answer is
 * "unauthorized", it signs in with Fetch and requests once more.
 */
#include "uRESTConnection.h"

#include "uExceptions.h"
#include "uLogger.h"
#include "uRedact.h"
#include "uTextUtils.h"
#include "uVHttpClient.h"
#include "uXmlText.h"

#include <QJsonDocument>
#include <QRegularExpression>

namespace {

const QString kUnauthorized = QStringLiteral("unauthorized");
const QString kLineBreak = QStringLiteral("\r\n");

// A URL with a password-like query value (even an empty one) must not go out over plain http.
bool CarriesSecret(const QString& aUrl) {
    // Any change made by RedactSecrets means the URL holds a value it treats as secret.
    return RedactSecrets(aUrl) != aUrl;
}

} // namespace

// ---- TRESTConnection

TRESTConnection::TRESTConnection(std::shared_ptr<IProxyProvider> aProxyProvider)
    : TRESTConnection(std::move(aProxyProvider), QStringLiteral("TRESTConnection")) {}

TRESTConnection::TRESTConnection(std::shared_ptr<IProxyProvider> aProxyProvider, const QString& aClassName)
    : TThreadSafeObject(aClassName)
    , fHTTPClient(std::make_unique<TVHttpClient>(std::move(aProxyProvider), false, true, 3, 30000)) {}

TRESTConnection::~TRESTConnection() = default;

QString TRESTConnection::FillPlaceholders(const QString& aUrl, const QStringList& aParams) {
    // The pattern takes every digit after "$". For example, with twelve parameters "$12" is
    // parameter 12, not parameter 1 followed by "2".
    static const QRegularExpression placeholder(QStringLiteral("\\$(\\d+)"));
    QString result;
    qsizetype done = 0;
    for (auto it = placeholder.globalMatch(aUrl); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        // This copies the literal text between the end of the previous match and the start of this
        // one.
        result += QStringView(aUrl).mid(done, match.capturedStart() - done);
        bool ok = false;
        const int number = match.captured(1).toInt(&ok);
        // "$0", a number larger than the parameter count, or one too big for toInt stays as
        // written. For example, "a/$1/$3" with one parameter fills only "$1".
        if (ok && number >= 1 && number <= aParams.size()) {
            result += URLEncode(aParams.at(number - 1));
        } else {
            result += match.captured();
        }
        done = match.capturedEnd();
    }
    result += QStringView(aUrl).mid(done);
    return result;
}

QString TRESTConnection::Fetch(const QString& aUrl, const QStringList& aParams, bool aMayUseHttp) {
    const TVLock lock(CriticalSection());
    const QString url = FillPlaceholders(aUrl, aParams);
    QString response;
    try {
        fHTTPClient->Get(url, response, nullptr, nullptr);
        return response;
    } catch (const Exception&) {
        const QString https = QStringLiteral("https://");
        const qsizetype at = url.indexOf(https, 0, Qt::CaseInsensitive);
        // A request with a password stays on https: a failure that anyone on the way can cause
        // must not send the password in the clear.
        if (at < 0 || !aMayUseHttp || CarriesSecret(url)) {
            throw;
        }
        Logger().Debug(QStringLiteral("The service did not answer over https; trying http: ") +
                       RedactSecrets(url));
        const QString httpUrl = QString(url).replace(at, https.size(), QStringLiteral("http://"));
        // An error from this second attempt is raised in place of the first one.
        fHTTPClient->Get(httpUrl, response, nullptr, nullptr);
        return response;
    }
}

QString TRESTConnection::GetRESTResponce(const QString& aUrl, const QStringList& aParams) {
    return Fetch(aUrl, aParams, true);
}

QDomDocument TRESTConnection::GetRESTResponceXML(const QString& aUrl, const QStringList& aParams) {
    const QString answer = GetRESTResponce(aUrl, aParams);
    try {
        return ParseXmlText(answer);
    } catch (const Exception& e) {
        // The parser's message is kept, and the raw answer is attached to it.
        throw Exception(e.Message() + QStringLiteral(" XML is: ") + kLineBreak + answer);
    }
}

QJsonObject TRESTConnection::GetRESTResponceJSON(const QString& aUrl, const QStringList& aParams) {
    const QString answer = GetRESTResponce(aUrl, aParams);
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(answer.toUtf8(), &error);
    QString message;
    if (error.error != QJsonParseError::NoError) {
        message = error.errorString() + QStringLiteral(" at offset ") + QString::number(error.offset) +
                  QLatin1Char('.');
    } else if (!document.isObject()) {
        message = QStringLiteral("Could not parse JSON. ");
    } else {
        return document.object();
    }
    throw Exception(message + QStringLiteral(" Input is: ") + kLineBreak + answer);
}

// ---- TVsRESTConnection

TVsRESTConnection::TVsRESTConnection(std::shared_ptr<IProxyProvider> aProxyProvider, const QString& aBaseUrl,
                                     const QString& aLoginUrl, const QString& aUsername,
                                     const QString& aPassword)
    : TRESTConnection(std::move(aProxyProvider), QStringLiteral("TVsRESTConnection"))
    , fBaseUrl(aBaseUrl)
    , fLoginUrl(aLoginUrl)
    , fUsername(aUsername)
    , fPassword(aPassword) {}

void TVsRESTConnection::SetAccount(const QString& aUsername, const QString& aPassword) {
    // GetRESTResponce holds the same lock through the whole exchange, so a change made here waits
    // until a running sign-in has finished.
    const TVLock lock(CriticalSection());
    fUsername = aUsername;
    fPassword = aPassword;
}

QString TVsRESTConnection::BaseUrl() const {
    const TVLock lock(CriticalSection());
    return fBaseUrl;
}

void TVsRESTConnection::SetBaseUrl(const QString& aBaseUrl) {
    const TVLock lock(CriticalSection());
    fBaseUrl = aBaseUrl;
}

QString TVsRESTConnection::GetRESTResponce(const QString& aPath, const QStringList& aParams) {
    // The whole exchange, sign-in included, is one request of the connection.
    const TVLock lock(CriticalSection());
    // The URL is built under the lock, so SetBaseUrl cannot change it between the first request
    // and the retry.
    const QString url = fBaseUrl + aPath;
    QString answer = TRESTConnection::GetRESTResponce(url, aParams);
    // Only a whole answer that equals "unauthorized" exactly, with the same case, starts a
    // sign-in.
    if (answer != kUnauthorized) {
        return answer;
    }
    // The sign-in's answer tells nothing; the repeated request shows whether it worked.
    Fetch(fBaseUrl + fLoginUrl, {fUsername, fPassword}, false);
    // The call names the base class so that it does not go back into this override and start
    // another sign-in.
    answer = TRESTConnection::GetRESTResponce(url, aParams);
    if (answer == kUnauthorized) {
        throw Exception(QStringLiteral("Not authorized to access: ") + RedactSecrets(aPath));
    }
    return answer;
}
