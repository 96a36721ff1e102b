// Every download has a maximum size: a site client's text GET and the system download (through its
// file and in memory) take an answer up to the maximum whole and end the transfer past it, whether
// the answer announces its length or not; an answer of 1 GiB and one that never ends are cut off at
// the maximum, with the process's memory within it and nothing left on disk.
#include "HttpTestPeers.h"
#include "ResidentPeak.h"
#include "SpawnedProcess.h"
#include "TestSupport.h"
#include "uDownload.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <string>

namespace {

constexpr qint64 kKiB = qint64{1} << 10;
constexpr qint64 kMiB = qint64{1} << 20;
constexpr qint64 kGiB = qint64{1} << 30;

// Where a read goes: a site client, the system download through its file, or the system download in
// memory (when its file cannot be written).
enum TReader { rdClient, rdSystemFile, rdSystemMemory };
constexpr TReader kReaders[] = {rdClient, rdSystemFile, rdSystemMemory};

const char* ReaderName(TReader aReader) {
    switch (aReader) {
    case rdClient:
        return "a site client";
    case rdSystemFile:
        return "the system download";
    case rdSystemMemory:
        return "the system download in memory";
    }
    return "";
}

// What the chunked answers repeat; not text, which the server would compress.
const std::string& Pattern() {
    static const std::string pattern(64 * 1024, 'x');
    return pattern;
}

class DownloadLimitsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fDir.isValid());
        auto& server = fServer.Server();
        // n bytes with their length announced, and the same sent in chunks without it.
        server.Get(R"(/sized/(\d+))", [](const httplib::Request& aRequest, httplib::Response& aResponse) {
            aResponse.set_content(std::string(std::stoul(aRequest.matches[1].str()), 'x'),
                                  "application/octet-stream");
        });
        server.Get(R"(/chunked/(\d+))", [](const httplib::Request& aRequest, httplib::Response& aResponse) {
            const std::size_t size = std::stoul(aRequest.matches[1].str());
            aResponse.set_chunked_content_provider(
                "application/octet-stream",
                [size, sent = std::size_t{0}](std::size_t, httplib::DataSink& aSink) mutable {
                    if (sent < size) {
                        const std::size_t part = std::min(size - sent, Pattern().size());
                        sent += part;
                        return aSink.write(Pattern().data(), part);
                    }
                    aSink.done();
                    return true;
                });
        });
        ServeLargeAnswers(server, fLarge);
        fServer.Start();
    }
    void TearDown() override {
        fLarge.Ending = true;
        SetDownloadDataFolder(QString());
    }

    // Sets the system download's folder for aReader: the test's own, or one that cannot be written.
    void UseFolderFor(TReader aReader) {
        SetDownloadDataFolder(aReader == rdSystemMemory ? fDir.filePath(QStringLiteral("missing/folder"))
                                                        : fDir.path());
    }
    QString PartFile() const { return fDir.filePath(kOsDownloadFileName); }
    static TDownloadResult Read(TReader aReader, const QString& aUrl, qint64 aMaxBytes) {
        const auto client =
            aReader == rdClient ? std::make_shared<TVHttpClient>(nullptr, false, false, 1, 15000) : nullptr;
        return DownloadPage(aUrl, client, {}, aMaxBytes);
    }

    QTemporaryDir fDir;
    TLargeAnswers fLarge;
    TLocalHttpServer fServer; // last: it stops before the members its handlers use
};

// An answer up to the maximum comes whole; one byte more ends the read, announced or not, and the
// system download's file goes with it.
TEST_F(DownloadLimitsTest, AnAnswerUpToTheMaximumIsReadAndOneByteMoreIsNot) {
    constexpr qint64 kMax = 64 * kKiB;
    struct TCase {
        const char* Name;
        qint64 Size;
        qint64 MaxBytes;
        bool Read;
    };
    const TCase cases[] = {
        {"one byte under the maximum", kMax - 1, kMax, true},
        {"the maximum itself", kMax, kMax, true},
        {"one byte past the maximum", kMax + 1, kMax, false},
        {"far past the maximum", 16 * kMax, kMax, false},
        {"an empty answer, the maximum 0", 0, 0, true},
        {"one byte, the maximum 0", 1, 0, false},
    };
    for (const TReader reader : kReaders) {
        UseFolderFor(reader);
        for (const char* kind : {"/sized/", "/chunked/"}) {
            for (const TCase& c : cases) {
                SCOPED_TRACE(std::string(c.Name) + ", " + kind + ", " + ReaderName(reader));
                QFile::remove(PartFile());
                const TDownloadResult result = Read(
                    reader, fServer.Url(QString::fromLatin1(kind) + QString::number(c.Size)), c.MaxBytes);
                EXPECT_EQ(result.Read, c.Read);
                EXPECT_EQ(result.TooLarge, !c.Read);
                EXPECT_EQ(result.Text.size(), c.Read ? c.Size : 0);
                EXPECT_EQ(QFile::exists(PartFile()), reader == rdSystemFile && c.Read);
            }
        }
    }
}

// 1 GiB and an answer that never ends, read with a maximum of 1 MiB in a process of its own: each
// read ends at the maximum as not read, the process's memory grows by little more than the maximum,
// the server stops sending soon after, and the system download's file is gone. The probe's files
// may not pass the maximum and 64 MiB (FileSizeLimit.h): a read that went on past its maximum ends
// the probe there, and the case fails naming that limit rather than fill the disk for minutes.
TEST_F(DownloadLimitsTest, AHugeOrEndlessAnswerEndsAtTheMaximum) {
    constexpr qint64 kMax = kMiB;
    // The buffers of libcurl, the answer's bytes and its text, and the allocator's rounding.
    constexpr qint64 kMemorySlack = 16 * kMiB;
    // What the loopback connection holds between the two ends when the client leaves.
    constexpr qint64 kSentSlack = 64 * kMiB;
    for (const char* path : {"/huge", "/endless"}) {
        for (const TReader reader : kReaders) {
            SCOPED_TRACE(std::string(path) + ", " + ReaderName(reader));
            UseFolderFor(reader);
            fLarge.Sent = 0;
            const int ended = fLarge.Ended.load();
            QByteArray output;
            QString error;
            ASSERT_TRUE(RunProgramToEnd(
                QStringLiteral(QV_DOWNLOAD_PROBE),
                {reader == rdClient ? QStringLiteral("client") : QStringLiteral("system"),
                 fServer.Url(QString::fromLatin1(path)), QString::number(kMax), DownloadDataFolder()},
                output, error, std::chrono::minutes(3)))
                << error.toStdString();
            const TProbeOutput probe = ParseProbeOutput(output);
            EXPECT_EQ(probe.Result.toStdString(), "read 0, too large 1, text 0, file 0");
            EXPECT_GE(probe.Growth, 0);
            EXPECT_LE(probe.Growth, kMax + kMemorySlack + kSanitizerResidentSlack);
            // The transfer ended, rather than its bytes being dropped as they came.
            EXPECT_TRUE(WaitFor([&] { return fLarge.Ended.load() > ended; }, std::chrono::minutes(1)));
            EXPECT_LE(fLarge.Sent.load(), kMax + kSentSlack);
        }
    }
}

} // namespace
