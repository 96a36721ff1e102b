/*
 * Reads the mobile networks file into a list of TGSMNetwork records, each with an id, a name and
 * an address. The whole file is loaded at once. The record count stored after a fixed header is
 * checked against the room the file has before any record is read. GetNetworkByID then searches
 * the list.
 */
#include "uGSMNetworks.h"

#include "uExceptions.h"

#include <QFile>
#include <QtEndian>

namespace {
constexpr qint64 kHeaderSize = 11;
constexpr qint64 kCountSize = 4;
constexpr qint64 kRecordSize = 156;
constexpr int kNameCapacity = 50;
constexpr int kAddressCapacity = 100;

// A length byte followed by up to aCapacity bytes of text; a length beyond the capacity is cut to it.
QString ShortString(const char* aData, int aCapacity) {
    // The first byte gives the text length. It is capped at aCapacity so that a damaged length
    // byte cannot read into the next field.
    const int length = std::min(static_cast<int>(static_cast<unsigned char>(aData[0])), aCapacity);
    return QString::fromLocal8Bit(aData + 1, length);
}
} // namespace

std::unique_ptr<TGSMNetworks> TGSMNetworks::CreateFromFile(const QString& aFileName) {
    QFile file(aFileName);
    if (!file.open(QIODevice::ReadOnly)) {
        throw Exception(
            QStringLiteral("Cannot read the mobile networks file %1: %2").arg(aFileName, file.errorString()));
    }
    const QByteArray bytes = file.readAll();
    if (bytes.size() < kHeaderSize + kCountSize) {
        throw Exception(QStringLiteral("The mobile networks file %1 is too short to hold its record count.")
                            .arg(aFileName));
    }
    const qint32 count = qFromLittleEndian<qint32>(bytes.constData() + kHeaderSize);
    // Counts the whole records that fit after the header and count. For example, a 339-byte file
    // leaves 324 bytes, which is room for 2 records of 156 bytes; a count of 3 is rejected.
    const qint64 available = (bytes.size() - kHeaderSize - kCountSize) / kRecordSize;
    // A damaged count must not make the reader run past the file.
    if (count < 0 || count > available) {
        throw Exception(
            QStringLiteral("The mobile networks file %1 says it holds %2 records but has room for %3.")
                .arg(aFileName)
                .arg(count)
                .arg(available));
    }
    auto networks = std::make_unique<TGSMNetworks>();
    networks->FAllNetworks.reserve(static_cast<std::size_t>(count));
    for (qint32 i = 0; i < count; ++i) {
        // Each record is a 4-byte little-endian id, then a length byte and 50 bytes of name, then
        // a length byte and 100 bytes of address: 4 + 51 + 101 = 156 bytes.
        const char* record = bytes.constData() + kHeaderSize + kCountSize + kRecordSize * i;
        const qint32 id = qFromLittleEndian<qint32>(record);
        networks->FAllNetworks.push_back(
            std::make_unique<TGSMNetwork>(id, ShortString(record + 4, kNameCapacity),
                                          ShortString(record + 4 + 1 + kNameCapacity, kAddressCapacity)));
    }
    return networks;
}

// A linear search that returns the first record with that id, or nullptr when none matches.
const TGSMNetwork* TGSMNetworks::GetNetworkByID(qint32 aID) const {
    for (const auto& network : FAllNetworks) {
        if (network->ID() == aID) {
            return network.get();
        }
    }
    return nullptr;
}
