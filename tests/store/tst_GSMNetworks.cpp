// The mobile networks file: its binary records, and damaged counts refused instead of read past.
#include "uExceptions.h"
#include "uGSMNetworks.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

namespace {
// One record as the test writes it: the id, then name and domain as raw bytes.
struct TRecord {
    qint32 id;
    QByteArray name;
    QByteArray domain;
};

// Builds a fixed-size field: one length byte, the text, then zero bytes up to aCapacity. For
// example, "AT&T" with capacity 50 gives 1 + 4 + 46 = 51 bytes.
QByteArray ShortString(const QByteArray& aText, int aCapacity) {
    QByteArray bytes(1, static_cast<char>(aText.size()));
    bytes += aText;
    bytes += QByteArray(aCapacity - aText.size(), '\0');
    return bytes;
}

// Writes 11 header bytes, a little-endian 32-bit count, then for each record a 4-byte id, a
// 51-byte name and a 101-byte domain, 156 bytes in all. The count is written as given, not taken
// from aRecords, so a test can make the two disagree.
QString WriteFile(const QTemporaryDir& aDir, qint32 aCount, const QList<TRecord>& aRecords) {
    QByteArray bytes("HEADERBYTES");
    char count[4];
    qToLittleEndian<qint32>(aCount, count);
    bytes.append(count, 4);
    for (const TRecord& record : aRecords) {
        char id[4];
        qToLittleEndian<qint32>(record.id, id);
        bytes.append(id, 4);
        bytes += ShortString(record.name, 50);
        bytes += ShortString(record.domain, 100);
    }
    const QString path = aDir.filePath(QStringLiteral("GSMNetworks.cur"));
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(bytes);
    return path;
}
} // namespace

TEST(GSMNetworks, ReadsRecordsInFileOrder) {
    QTemporaryDir dir;
    // A 50-byte name fills its field exactly, so the full capacity must be read.
    const QByteArray longName(50, 'n');
    const QString path = WriteFile(
        dir, 3, {{7, "AT&T", "txt.att.net"}, {3, longName, "vtext.com"}, {7, "Second seven", "x.y"}});
    const auto networks = TGSMNetworks::CreateFromFile(path);
    ASSERT_EQ(networks->AllNetworks().size(), 3u);
    EXPECT_EQ(networks->AllNetworks()[0]->Name(), "AT&T");
    EXPECT_EQ(networks->AllNetworks()[0]->Address(), "txt.att.net");
    EXPECT_EQ(networks->AllNetworks()[1]->Name(), QString::fromLatin1(longName));
    ASSERT_NE(networks->GetNetworkByID(7), nullptr);
    EXPECT_EQ(networks->GetNetworkByID(7)->Name(), "AT&T");
    EXPECT_EQ(networks->GetNetworkByID(3)->Address(), "vtext.com");
    // No record has id 4, so the lookup gives null.
    EXPECT_EQ(networks->GetNetworkByID(4), nullptr);
}

TEST(GSMNetworks, CountZeroGivesNoNetworks) {
    QTemporaryDir dir;
    const auto networks = TGSMNetworks::CreateFromFile(WriteFile(dir, 0, {}));
    EXPECT_TRUE(networks->AllNetworks().empty());
}

TEST(GSMNetworks, DamagedFilesAreRefused) {
    QTemporaryDir dir;
    struct TCase {
        const char* what;
        qint32 count;
        int records;
    } cases[] = {{"more records than the file holds", 5, 2}, {"negative count", -1, 0}};
    for (const TCase& c : cases) {
        QList<TRecord> records;
        for (int i = 0; i < c.records; ++i) {
            records << TRecord{i, "n", "d"};
        }
        const QString path = WriteFile(dir, c.count, records);
        // The case text is attached to the failure message so the failing case can be seen.
        EXPECT_THROW(TGSMNetworks::CreateFromFile(path), Exception) << c.what;
    }
    // A file that does not exist also throws Exception.
    EXPECT_THROW(TGSMNetworks::CreateFromFile(dir.filePath(QStringLiteral("missing.cur"))), Exception);
}
