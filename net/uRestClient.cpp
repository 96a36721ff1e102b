/*
 * Builds the service client: one connection, made with the login path and account, is shared by
 * reference with the user and property resources, which the client creates after the connection
 * and destroys before it.
 */
#include "uRestClient.h"

TRestResource::TRestResource(TVsRESTConnection& aConnection)
    : fConnection(aConnection) {}

QString TRestProperty::GetValue(const QString& aPropName) {
    // Sends the property-value path with the name as its only argument and returns the
    // connection's answer unchanged.
    return fConnection.GetRESTResponce(TRestClient::PropertyValuePath(), {aPropName});
}

TRestClient::TRestClient(std::shared_ptr<IProxyProvider> aProxyProvider, const QString& aBaseUrl,
                         const QString& aUsername, const QString& aPassword)
    : fBaseUrl(aBaseUrl)
    , fConnection(std::make_unique<TVsRESTConnection>(std::move(aProxyProvider), aBaseUrl, LoginPath(),
                                                      aUsername, aPassword))
    , fUser(std::make_unique<TRestUser>(*fConnection))
    , fProperty(std::make_unique<TRestProperty>(*fConnection)) {}

TRestClient::~TRestClient() = default;

void TRestClient::SetAccount(const QString& aUsername, const QString& aPassword) {
    fConnection->SetAccount(aUsername, aPassword);
}
