/*
 * Tests the single logger of the process and the SMTP-style connection log. The minimal level read
 * from --logLevel decides which events are kept in the logger's list and written to its file. Each
 * line ends in CR LF and carries the date in the default locale's short form, and a "Log started!"
 * line begins every new file. The subscriber, the file and the list must see events in one order
 * under threads. LogEvents must be read under the logger's critical section. TIdLogFileThreadSafe
 * prefixes each line with the writing thread's number, keeps a multi-line message together and
 * masks AUTH credentials.
 */
#include "uCommandLine.h"
#include "uLogger.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// The logger is one per process: every test restores the command line, the level, the file,
// the subscriber and the locale it found.
class LoggerTest : public ::testing::Test {
protected:
    // US English makes dates match the M/D/YY patterns checked below. fSavedLocale was taken when
    // the fixture was built, before this changes the default. The log sits in a subfolder that
    // doesn't exist yet.
    void SetUp() override {
        ASSERT_TRUE(fDir.isValid());
        fSavedArgs = CommandLineArgs();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        fFile = fDir.filePath(QStringLiteral("logs/log-test.log"));
    }
    // The subscriber goes first: SetFilename can log a debug event, and a test's subscriber
    // captures locals that are gone by now. The level is re-read only after the arguments are
    // restored.
    void TearDown() override {
        Logger().SetOnLogEvent({});
        Logger().SetFilename(QString());
        SetCommandLineArgs(fSavedArgs);
        Logger().ReadMinimalLogLevel();
        QLocale::setDefault(fSavedLocale);
    }
    // Setting the arguments alone changes nothing until ReadMinimalLogLevel reads them again.
    static void UseArgs(const QStringList& aArgs) {
        SetCommandLineArgs(aArgs);
        Logger().ReadMinimalLogLevel();
    }
    static bool Kept(const QString& aMessage) {
        // The lock is held for the whole scan, since another thread may be appending events.
        const TVLock lock(Logger().CriticalSection());
        for (const auto& event : Logger().LogEvents()) {
            if (event->LogMessage() == aMessage) {
                return true;
            }
        }
        return false;
    }
    // The file's lines; every line must end in CR LF.
    QStringList FileLines() const {
        QFile file(fFile);
        if (!file.open(QIODevice::ReadOnly)) {
            return {};
        }
        const QString text = QString::fromUtf8(file.readAll());
        EXPECT_TRUE(text.isEmpty() || text.endsWith(QStringLiteral("\r\n")));
        // Equal counts of LF and CR LF mean no bare LF is in the file.
        EXPECT_EQ(text.count(QLatin1Char('\n')), text.count(QStringLiteral("\r\n")));
        QStringList lines = text.split(QStringLiteral("\r\n"));
        // The text ends in CR LF, so split leaves an empty last piece; for an empty file it is the
        // only piece.
        lines.removeLast();
        return lines;
    }
    // A message unique to this test run, so events of earlier tests never count.
    static QString Unique(const QString& aText) {
        // static, so numbers keep rising across every test in the process.
        static int counter = 0;
        return aText + QStringLiteral(" #") + QString::number(++counter);
    }

    QTemporaryDir fDir;
    QString fFile;
    QStringList fSavedArgs;
    QLocale fSavedLocale;
};

// minimalLevel is what MinimalLogLevel must report; each flag says whether an event at that level
// is both kept and written.
struct LevelCase {
    const char* name;
    QStringList args;
    int minimalLevel;
    bool debug, info, warning, error; // kept and written
};

class LoggerLevel : public LoggerTest, public ::testing::WithParamInterface<LevelCase> {};

// gtest finds this by lookup to print a failing parameter; the case name stands for the whole row.
void PrintTo(const LevelCase& aCase, std::ostream* aOut) {
    *aOut << aCase.name;
}

} // namespace

TEST_P(LoggerLevel, MinimalLevelFromTheCommandLine) {
    const LevelCase& c = GetParam();
    UseArgs(c.args);
    EXPECT_EQ(Logger().MinimalLogLevel(), c.minimalLevel);
    Logger().SetFilename(fFile);
    const QString debug = Unique(QStringLiteral("a debug event"));
    const QString info = Unique(QStringLiteral("an info event"));
    const QString warning = Unique(QStringLiteral("a warning event"));
    const QString error = Unique(QStringLiteral("an error event"));
    Logger().Debug(debug);
    Logger().Info(info);
    Logger().Warning(warning);
    Logger().Error(error);
    // Joining the lines lets contains() search the whole file at once.
    const QString written = FileLines().join(QLatin1Char('\n'));
    for (const auto& [message, expected] :
         {std::pair{debug, c.debug}, {info, c.info}, {warning, c.warning}, {error, c.error}}) {
        EXPECT_EQ(Kept(message), expected) << message.toStdString();
        EXPECT_EQ(written.contains(message), expected) << message.toStdString();
    }
}

// A missing or non-numeric value gives llWarning; 9 or -1 gives 4, above every level, so nothing
// is kept. The name matches ignoring case, and "--logLevel" with the value as a separate argument
// is not read. The last argument names each instance after its case.
INSTANTIATE_TEST_SUITE_P(
    Table, LoggerLevel,
    ::testing::Values(
        LevelCase{"Absent", {}, llWarning, false, false, true, true},
        LevelCase{"Debug", {"--logLevel=0"}, llDebug, true, true, true, true},
        LevelCase{"NameIgnoresCase", {"x", "--LOGLEVEL=1"}, llInfo, false, true, true, true},
        LevelCase{"ErrorOnly", {"--logLevel=3"}, llError, false, false, false, true},
        LevelCase{"AboveErrorKeepsNothing", {"--logLevel=9"}, 4, false, false, false, false},
        LevelCase{"NegativeKeepsNothing", {"--logLevel=-1"}, 4, false, false, false, false},
        LevelCase{"NotANumber", {"--logLevel=abc"}, llWarning, false, false, true, true},
        LevelCase{"BlankSeparatorIsNotRead", {"--logLevel", "0"}, llWarning, false, false, true, true}),
    [](const ::testing::TestParamInfo<LevelCase>& aInfo) { return std::string(aInfo.param.name); });

// Not a fixture test, so it saves and restores the default locale itself.
TEST(LoggerFormat, GeneralDateTimeFormFollowsTheLocale) {
    const QLocale saved;
    const QDate date(2024, 3, 5);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(DateTimeToStr(QDateTime(date, QTime(13, 4, 5))), QStringLiteral("3/5/24 1:04:05 PM"));
    // Exactly midnight shows the date alone; a second later shows the time.
    EXPECT_EQ(DateTimeToStr(QDateTime(date, QTime(0, 0))), QStringLiteral("3/5/24"));
    EXPECT_EQ(DateTimeToStr(QDateTime(date, QTime(0, 0, 1))), QStringLiteral("3/5/24 12:00:01 AM"));
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // The German locale puts the day first with dots and uses a 24-hour clock.
    EXPECT_EQ(DateTimeToStr(QDateTime(date, QTime(13, 4, 5))), QStringLiteral("05.03.24 13:04:05"));
    QLocale::setDefault(saved);
}

TEST_F(LoggerTest, LineFormatAndStartLine) {
    UseArgs({});
    Logger().SetFilename(fFile); // creates the folder too
    const QString message = Unique(QStringLiteral("disk is café € full"));
    Logger().Warning(message);
    const QStringList lines = FileLines();
    // Two lines: the start line written when the file was made, then the warning.
    ASSERT_EQ(lines.size(), 2);
    // The time part is optional, because a moment of exactly midnight is written as the date
    // alone.
    const QString dateTime = QStringLiteral(R"(\d{1,2}/\d{1,2}/\d\d( \d{1,2}:\d\d:\d\d [AP]M)?)");
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^%1: Log started!$").arg(dateTime)).match(lines[0]).hasMatch())
        << lines[0].toStdString();
    EXPECT_TRUE(
        QRegularExpression(
            QStringLiteral("^%1 \\[WARNING\\] %2$").arg(dateTime, QRegularExpression::escape(message)))
            .match(lines[1])
            .hasMatch())
        << lines[1].toStdString();
    // LogEvents is shared, so it is read under the logger's lock.
    const TVLock lock(Logger().CriticalSection());
    const TLogEvent& event = *Logger().LogEvents().back();
    EXPECT_EQ(event.LogLevelStr(), QStringLiteral("WARNING"));
    // FullLogMessage is the written line without its CR LF.
    EXPECT_EQ(lines[1], event.FullLogMessage());
}

TEST_F(LoggerTest, DeletedFileIsRecreatedWithTheStartLineFirst) {
    UseArgs({});
    Logger().SetFilename(fFile);
    Logger().Error(Unique(QStringLiteral("first")));
    ASSERT_EQ(FileLines().size(), 2);
    ASSERT_TRUE(QFile::remove(fFile));
    const QString second = Unique(QStringLiteral("second"));
    // With the file gone, the next event starts a new file, and the start line comes first again.
    Logger().Error(second);
    const QStringList lines = FileLines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral(": Log started!")));
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("[ERROR] ") + second));
}

TEST_F(LoggerTest, SettingTheFileNameIsLoggedAtDebugLevel) {
    UseArgs({});
    Logger().SetFilename(fFile);
    // The debug event of SetFilename is below the default warning level, so it is neither kept nor
    // written, and no file is made.
    EXPECT_FALSE(QFile::exists(fFile)); // nothing at warning level was logged yet
    EXPECT_FALSE(Kept(QStringLiteral("FileName is set to: ") + fFile));

    UseArgs({QStringLiteral("--logLevel=0")});
    const QString other = fDir.filePath(QStringLiteral("other.log"));
    // With level 0 set, this SetFilename's own debug event is kept and is the first event written
    // to the new file.
    Logger().SetFilename(other);
    EXPECT_EQ(Logger().Filename(), other);
    EXPECT_TRUE(Kept(QStringLiteral("FileName is set to: ") + other));
    // fFile now points at the other file, so FileLines reads that one.
    fFile = other;
    const QStringList lines = FileLines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("[DEBUG] FileName is set to: ") + other));
}

TEST_F(LoggerTest, UnwritableFileLosesTheLineButNotTheEvent) {
    UseArgs({});
    // Opening a folder as the log file fails; the event must still be kept and still reach the
    // subscriber, with no exception.
    Logger().SetFilename(fDir.path()); // a folder cannot be opened as a file
    QStringList seen;
    Logger().SetOnLogEvent([&](const TLogEvent& aEvent) { seen << aEvent.LogMessage(); });
    const QString message = Unique(QStringLiteral("still kept"));
    EXPECT_NO_THROW(Logger().Warning(message));
    EXPECT_TRUE(Kept(message));
    EXPECT_EQ(seen, QStringList{message});
}

TEST_F(LoggerTest, SubscriberFileAndListSeeTheSameOrderUnderFourThreads) {
    UseArgs({});
    Logger().SetFilename(fFile);
    const QString tag = Unique(QStringLiteral("order"));
    QStringList seen;
    // Only events carrying this test's tag count, so events left by other tests are ignored.
    Logger().SetOnLogEvent([&](const TLogEvent& aEvent) {
        if (aEvent.LogMessage().startsWith(tag)) {
            seen << aEvent.LogMessage(); // runs under the logger's lock, so no lock of its own
        }
    });
    constexpr int kThreads = 4;
    constexpr int kEvents = 300;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &tag] {
            for (int i = 0; i < kEvents; ++i) {
                Logger().Warning(QStringLiteral("%1 t%2 e%3").arg(tag).arg(t).arg(i));
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    // Cleared before seen is read, so no later event can touch it.
    Logger().SetOnLogEvent({});

    QStringList inFile;
    for (const QString& line : FileLines()) {
        // Everything up to "] " (date, time and level) is cut off, leaving the message.
        const qsizetype at = line.indexOf(QStringLiteral("] ") + tag);
        if (at >= 0) {
            inFile << line.mid(at + 2);
        }
    }
    QStringList inList;
    {
        const TVLock lock(Logger().CriticalSection());
        for (const auto& event : Logger().LogEvents()) {
            if (event->LogMessage().startsWith(tag)) {
                inList << event->LogMessage();
            }
        }
    }
    // 4 threads × 300 events = 1200.
    ASSERT_EQ(seen.size(), kThreads * kEvents);
    // Equal lists show that the file, the list and the subscriber got the events in one common
    // order.
    EXPECT_EQ(inFile, seen);
    EXPECT_EQ(inList, seen);
    // Each thread's own events keep their order.
    std::map<QString, int> next;
    for (const QString& message : seen) {
        // Cuts the tag and its space; e.g. "order #5 t2 e0" gives parts ["t2", "e0"], and
        // next["t2"] must be 0, then 1 for t2's next event.
        const QStringList parts = message.mid(tag.size() + 1).split(QLatin1Char(' '));
        EXPECT_EQ(parts[1], QStringLiteral("e%1").arg(next[parts[0]]++));
    }
}

// Two threads each run 100 rounds of the same exchange through their own TConnection; each round
// yields the 11 lines in expected below.
TEST(IdLogFileThreadSafe, TwoConnectionsWriteWholePrefixedLinesWithCredentialsMasked) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TIdLogFileThreadSafe log;
    log.SetFilename(dir.filePath(QStringLiteral("logs/smtp-test.log")));
    log.SetActive(true);

    constexpr int kRounds = 100;
    quint64 ids[2] = {0, 0};
    auto converse = [&log](quint64& aId, const QString& aName) {
        // The thread number is what the log writes before each line, so it tells the two threads'
        // lines apart.
        aId = CurrentThreadNumber();
        TIdLogFileThreadSafe::TConnection connection(log);
        for (int i = 0; i < kRounds; ++i) {
            connection.Received(QStringLiteral("220 relay ready\r\n"));
            connection.Sent(QStringLiteral("EHLO %1\r\n").arg(aName));
            connection.Received(QStringLiteral("250-relay\r\n250-AUTH PLAIN LOGIN\r\n250 OK\r\n"));
            connection.Sent(QStringLiteral("AUTH PLAIN AHVzZXIAc2VjcmV0\r\n"));
            connection.Received(QStringLiteral("235 accepted\r\n"));
            connection.Sent(QStringLiteral("AUTH LOGIN\r\n"));
            connection.Received(QStringLiteral("334 UGFzc3dvcmQ6\r\n"));
            connection.Sent(QStringLiteral("c2VjcmV0\r\n"));
            connection.Status(QStringLiteral("Closing"));
        }
    };
    std::thread a(converse, std::ref(ids[0]), QStringLiteral("alpha"));
    std::thread b(converse, std::ref(ids[1]), QStringLiteral("beta"));
    a.join();
    b.join();

    QFile file(log.Filename());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    // The credential strings must not appear anywhere in the file.
    EXPECT_FALSE(text.contains(QStringLiteral("AHVzZXIAc2VjcmV0")));
    EXPECT_FALSE(text.contains(QStringLiteral("c2VjcmV0")));
    QStringList lines = text.split(QStringLiteral("\r\n"));
    // The last piece being empty shows the file ends with CR LF.
    ASSERT_EQ(lines.takeLast(), QString());

    const QStringList expected{
        QStringLiteral("Recv: 220 relay ready"),  QStringLiteral("Sent: EHLO %1"),
        QStringLiteral("Recv: 250-relay"),        QStringLiteral("Recv: 250-AUTH PLAIN LOGIN"),
        QStringLiteral("Recv: 250 OK"),           QStringLiteral("Sent: AUTH PLAIN ****"),
        QStringLiteral("Recv: 235 accepted"),     QStringLiteral("Sent: AUTH LOGIN"),
        QStringLiteral("Recv: 334 UGFzc3dvcmQ6"), QStringLiteral("Sent: ****"),
        QStringLiteral("Stat: Closing")};
    const QRegularExpression linePattern(QStringLiteral("^(\\d+): (.*)$"));
    std::map<quint64, QStringList> perThread;
    quint64 previousId = 0;
    QString previous;
    for (const QString& line : lines) {
        const auto match = linePattern.match(line);
        ASSERT_TRUE(match.hasMatch()) << line.toStdString();
        const quint64 id = match.captured(1).toULongLong();
        ASSERT_TRUE(id == ids[0] || id == ids[1]) << line.toStdString();
        // The lines of one multi-line reply stay together.
        if (match.captured(2).startsWith(QStringLiteral("Recv: 250-AUTH")) ||
            match.captured(2).startsWith(QStringLiteral("Recv: 250 OK"))) {
            EXPECT_EQ(id, previousId) << previous.toStdString() << " / " << line.toStdString();
        }
        perThread[id] << match.captured(2);
        previousId = id;
        previous = line;
    }
    ASSERT_EQ(perThread.size(), 2u);
    for (int t = 0; t < 2; ++t) {
        const QStringList& got = perThread[ids[t]];
        // 100 rounds × 11 lines = 1100 lines per thread.
        ASSERT_EQ(got.size(), kRounds * expected.size());
        const QString name = t == 0 ? QStringLiteral("alpha") : QStringLiteral("beta");
        for (qsizetype i = 0; i < got.size(); ++i) {
            // i % 11 walks the expected round again and again; %1 becomes the thread's EHLO name.
            ASSERT_EQ(got[i], QString(expected[i % expected.size()]).replace(QStringLiteral("%1"), name))
                << "line " << i;
        }
    }
}

TEST(IdLogFileThreadSafe, InactiveLogWritesNothing) {
    QTemporaryDir dir;
    TIdLogFileThreadSafe log;
    log.SetFilename(dir.filePath(QStringLiteral("smtp.log")));
    // Nothing is written while the log is inactive, and no file is created.
    log.Write(QStringLiteral("nothing"));
    EXPECT_FALSE(QFile::exists(log.Filename()));
    log.SetActive(true);
    // Write splits at LF; each line gets the thread prefix and a CR LF.
    log.Write(QStringLiteral("one\ntwo\r\n"));
    QFile file(log.Filename());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString prefix = QString::number(CurrentThreadNumber()) + QStringLiteral(": ");
    EXPECT_EQ(QString::fromUtf8(file.readAll()), prefix + "one\r\n" + prefix + "two\r\n");
}

TEST(IdLogFileThreadSafe, AuthCredentialsAreMaskedWhoeverWritesTheLog) {
    QTemporaryDir dir;
    TIdLogFileThreadSafe log;
    log.SetFilename(dir.filePath(QStringLiteral("smtp.log")));
    log.SetActive(true);
    // Write masks too, not only TConnection. The AUTH match ignores case, and a reply that only
    // lists AUTH mechanisms is left as it is.
    log.Write(QStringLiteral(
        "AUTH PLAIN AHVzZXIAc2VjcmV0\r\nSent: auth login dXNlcg==\r\nRecv: 250-AUTH PLAIN LOGIN"));
    QFile file(log.Filename());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString prefix = QString::number(CurrentThreadNumber()) + QStringLiteral(": ");
    EXPECT_EQ(QString::fromUtf8(file.readAll()), prefix + "AUTH PLAIN ****\r\n" + prefix +
                                                     "Sent: auth login ****\r\n" + prefix +
                                                     "Recv: 250-AUTH PLAIN LOGIN\r\n");
}
