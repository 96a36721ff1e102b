// The client of the maker's web service: one signed-in connection shared by the resources, of
// which the program uses the remote property look-up (latest version, installer address).
#pragma once

#include "uRESTConnection.h"

#include <memory>

// A kind of service object; shares the client's connection, which outlives it.
class TRestResource {
public:
    explicit TRestResource(TVsRESTConnection& aConnection);
    virtual ~TRestResource() = default;
    TRestResource(const TRestResource&) = delete;
    TRestResource& operator=(const TRestResource&) = delete;

protected:
    TVsRESTConnection& fConnection;
};

class TRestUser : public TRestResource {
public:
    using TRestResource::TRestResource;
};

class TRestProperty : public TRestResource {
public:
    using TRestResource::TRestResource;

    // The service's value of the property, as text.
    QString GetValue(const QString& aPropName);
};

class TRestClient {
public:
    static QString LoginPath() { return QStringLiteral("?page=User&action=Login&name=$1&pass=$2"); }
    static QString PropertyValuePath() { return QStringLiteral("?page=Property&action=GetValue&name=$1"); }

    TRestClient(std::shared_ptr<IProxyProvider> aProxyProvider, const QString& aBaseUrl,
                const QString& aUsername, const QString& aPassword);
    ~TRestClient();
    TRestClient(const TRestClient&) = delete;
    TRestClient& operator=(const TRestClient&) = delete;

    void SetAccount(const QString& aUsername, const QString& aPassword);

    const QString& BaseUrl() const { return fBaseUrl; }
    TVsRESTConnection& Connection() const { return *fConnection; }
    TRestUser& User() const { return *fUser; }
    TRestProperty& Prop() const { return *fProperty; }

private:
    QString fBaseUrl;
    std::unique_ptr<TVsRESTConnection> fConnection;
    // Declared after the connection, so they go before it.
    std::unique_ptr<TRestUser> fUser;
    std::unique_ptr<TRestProperty> fProperty;
};
