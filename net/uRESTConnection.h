// The connection to the maker's web service: GET requests whose "$n" placeholders are filled with
// URL-encoded parameters, answers read as text, XML or JSON, and (TVsRESTConnection) a sign-in
// made on its own when the service answers "unauthorized".
#pragma once

#include "uVCriticalSection.h"

#include <QDomDocument>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <memory>

class IProxyProvider;
class TVHttpClient;

class TRESTConnection : public TThreadSafeObject {
public:
    explicit TRESTConnection(std::shared_ptr<IProxyProvider> aProxyProvider);
    ~TRESTConnection() override;
    TRESTConnection(const TRESTConnection&) = delete;
    TRESTConnection& operator=(const TRESTConnection&) = delete;

    // Fetches aUrl with its placeholders filled. An https request that fails is tried once more
    // over http, unless it carries a password. Raises the client's error of the last fetch.
    virtual QString GetRESTResponce(const QString& aUrl, const QStringList& aParams);
    // The answer parsed as XML; raises the parser's message, " XML is: ", a line break and the answer.
    virtual QDomDocument GetRESTResponceXML(const QString& aUrl, const QStringList& aParams);
    // The answer parsed as a JSON object; raises the parser's message (or "Could not parse JSON. "
    // for anything but an object), " Input is: ", a line break and the answer.
    virtual QJsonObject GetRESTResponceJSON(const QString& aUrl, const QStringList& aParams);

    // Every "$n" of aUrl replaced by the URL-encoded parameter n (counted from 1); a number
    // without a parameter stays as written.
    static QString FillPlaceholders(const QString& aUrl, const QStringList& aParams);

    TVHttpClient& HttpClient() const { return *fHTTPClient; }

protected:
    // For subclasses: the lock is named after aClassName.
    TRESTConnection(std::shared_ptr<IProxyProvider> aProxyProvider, const QString& aClassName);
    // One fetch with the https-to-http retry when aMayUseHttp allows it.
    QString Fetch(const QString& aUrl, const QStringList& aParams, bool aMayUseHttp);

private:
    std::unique_ptr<TVHttpClient> fHTTPClient;
};

class TVsRESTConnection : public TRESTConnection {
public:
    // aLoginUrl is a path under aBaseUrl whose "$1" and "$2" take the user name and password.
    TVsRESTConnection(std::shared_ptr<IProxyProvider> aProxyProvider, const QString& aBaseUrl,
                      const QString& aLoginUrl, const QString& aUsername, const QString& aPassword);

    void SetAccount(const QString& aUsername, const QString& aPassword);
    QString BaseUrl() const;
    void SetBaseUrl(const QString& aBaseUrl);

    // Fetches BaseUrl + aPath; on the answer "unauthorized" signs in and fetches once more.
    // Raises "Not authorized to access: " and aPath when the service still refuses.
    QString GetRESTResponce(const QString& aPath, const QStringList& aParams) override;

private:
    QString fBaseUrl;
    QString fLoginUrl;
    QString fUsername;
    QString fPassword;
};
