// The mobile networks and their e-mail-to-SMS gateways, read from the binary "GSMNetworks.cur".
#pragma once

#include <QString>
#include <memory>
#include <vector>

class TGSMNetwork {
public:
    TGSMNetwork(qint32 aID, QString aName, QString aAddress)
        : FID(aID)
        , FName(std::move(aName))
        , FAddress(std::move(aAddress)) {}

    qint32 ID() const { return FID; }
    // At most 50 characters.
    const QString& Name() const { return FName; }
    // The gateway's domain, at most 100 characters.
    const QString& Address() const { return FAddress; }

private:
    qint32 FID;
    QString FName;
    QString FAddress;
};

// Read-only once loaded, so any thread may read it.
class TGSMNetworks {
public:
    // Reads the file: an 11-byte header that is not read, the number of records (signed 32-bit,
    // little-endian) and that many 156-byte records (id, then the name and the domain as
    // length-prefixed texts of 50 and 100 characters). Raises an Exception naming the file when it
    // cannot be read, when the count is negative or when the file holds fewer records than it says.
    static std::unique_ptr<TGSMNetworks> CreateFromFile(const QString& aFileName);
    TGSMNetworks() = default;
    TGSMNetworks(const TGSMNetworks&) = delete;
    TGSMNetworks& operator=(const TGSMNetworks&) = delete;

    // The first network with that id, or nullptr.
    const TGSMNetwork* GetNetworkByID(qint32 aID) const;
    const std::vector<std::unique_ptr<TGSMNetwork>>& AllNetworks() const { return FAllNetworks; }

private:
    std::vector<std::unique_ptr<TGSMNetwork>> FAllNetworks;
};
