// What the program hands to the desktop (a web page, a mail address, an exported file) reaches the
// desktop's opener as its one argument, and that program gets its standard streams and nothing else
// of this process: not a connection, not an open file. The fake page-fetch helper plays the opener,
// found on the search path under its name, and records how it was started.
#include "EnvironmentScope.h"
#include "HeldDescriptors.h"
#include "TestSupport.h"
#include "uDesktopOpener.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// The starts the fake opener recorded, one JSON object a line.
QList<QJsonObject> Runs(const QString& aRecord) {
    QList<QJsonObject> runs;
    QFile file(aRecord);
    if (file.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : file.readAll().split('\n')) {
            if (!line.trimmed().isEmpty()) {
                runs << QJsonDocument::fromJson(line).object();
            }
        }
    }
    return runs;
}

QStringList Strings(const QJsonValue& aArray) {
    QStringList strings;
    for (const auto& value : aArray.toArray()) {
        strings << value.toString();
    }
    return strings;
}

} // namespace

TEST(DesktopOpenerPeer, TheOpenerGetsTheAddressAndOnlyItsStandardStreams) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QFile::link(QStringLiteral(QV_FAKE_PAGEFETCH), dir.filePath(QStringLiteral("xdg-open"))));
    const QString record = dir.filePath(QStringLiteral("runs.jsonl"));
    const TEnvironmentScope path("PATH", QFile::encodeName(dir.path()) + ':' + qgetenv("PATH"));
    const TEnvironmentScope recordTo("FAKE_PAGEFETCH_RECORD", QFile::encodeName(record));
    const TEnvironmentScope listFds("FAKE_PAGEFETCH_LIST_FDS", "1");
    const TEnvironmentScope mode("FAKE_PAGEFETCH_MODE", "record");
    const THeldDescriptors held(dir.filePath(QStringLiteral("held.txt")));
    ASSERT_TRUE(held.Held());
    const TDesktopOpener opener;

    struct TCase {
        const char* Name;
        QUrl Url;
        QString Argument;
    };
    const TCase cases[] = {
        {"a web page", QUrl(QStringLiteral("https://h.example/ad?q=red bike&x=\"1\"")),
         QStringLiteral("https://h.example/ad?q=red%20bike&x=%221%22")},
        {"a mail address", QUrl(QStringLiteral("mailto:seller@h.example")),
         QStringLiteral("mailto:seller@h.example")},
        {"a file", QUrl::fromLocalFile(dir.filePath(QStringLiteral("export file.csv"))),
         QStringLiteral("file://") + QString(dir.filePath(QStringLiteral("export file.csv")))
                                         .replace(QStringLiteral(" "), QStringLiteral("%20"))},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const qsizetype before = Runs(record).size();
        EXPECT_TRUE(QDesktopServices::openUrl(c.Url));
        ASSERT_TRUE(WaitFor([&] { return Runs(record).size() == before + 1; }, 60s));
        const QJsonObject run = Runs(record).last();
        EXPECT_EQ(Strings(run.value(QStringLiteral("args"))).mid(1), QStringList{c.Argument});
        const QStringList fds = Strings(run.value(QStringLiteral("fds")));
        EXPECT_EQ(DescriptorNumbers(fds),
                  (QStringList{QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2")}))
            << fds.join(QStringLiteral(", ")).toStdString();
        EXPECT_TRUE(fds.value(0).endsWith(QStringLiteral("/dev/null"))) << fds.value(0).toStdString();
    }
}

// Whether something was started to open an address: the launcher, or else Qt's own way (which
// opens nothing off-screen). QDesktopServices::openUrl answers true whenever the opener took the
// address, so it cannot tell; the opener's own answer can.
TEST(DesktopOpenerPeer, TheOpenerSaysWhetherAnythingWasStartedToOpenTheAddress) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QFile::link(QStringLiteral(QV_FAKE_PAGEFETCH), dir.filePath(QStringLiteral("opener"))));
    const QString record = dir.filePath(QStringLiteral("runs.jsonl"));
    // No launcher on the search path: only the one named below can start.
    const TEnvironmentScope path("PATH", QFile::encodeName(dir.filePath(QStringLiteral("empty"))));
    const TEnvironmentScope recordTo("FAKE_PAGEFETCH_RECORD", QFile::encodeName(record));
    const TEnvironmentScope mode("FAKE_PAGEFETCH_MODE", "record");
    const QUrl file = QUrl::fromLocalFile(dir.filePath(QStringLiteral("setup.deb")));
    const QUrl page(QStringLiteral("https://h.example/ad"));

    // No opener: Qt's own answer.
    EXPECT_FALSE(OpenOnDesktop(file));
    struct TCase {
        const char* Name;
        QString Launcher;
        bool Started;
    };
    const TCase cases[] = {
        {"a launcher that starts", dir.filePath(QStringLiteral("opener")), true},
        {"a launcher that does not exist", dir.filePath(QStringLiteral("xdg-open")), false},
        {"a launcher looked up on an empty search path", QStringLiteral("xdg-open"), false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TDesktopOpener opener(c.Launcher);
        for (const QUrl& url : {file, page}) {
            const qsizetype before = Runs(record).size();
            EXPECT_EQ(opener.Start(url), c.Started) << url.toString().toStdString();
            EXPECT_EQ(OpenOnDesktop(url), c.Started) << url.toString().toStdString();
            // Qt's answer is true either way, and the opener stays the handler after stepping aside.
            EXPECT_TRUE(QDesktopServices::openUrl(url)) << url.toString().toStdString();
            if (c.Started) {
                EXPECT_TRUE(WaitFor([&] { return Runs(record).size() == before + 3; }, 60s));
            }
        }
    }
    EXPECT_FALSE(OpenOnDesktop(file));
}
