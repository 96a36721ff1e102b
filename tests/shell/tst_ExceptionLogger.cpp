// The exception report: its exact layout from given locations, and real reports of exceptions
// thrown here, whose stack was recorded at the throw.
#include "uExceptionLogger.h"
#include "uExceptions.h"

#include <QRegularExpression>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

int gThrowLine = 0;
constexpr int kThrowerFirstLine = __LINE__ + 2;

[[gnu::noinline]] void ThrowProgramError(const QString& aMessage) {
    gThrowLine = __LINE__ + 1;
    throw Exception(aMessage);
}

[[gnu::noinline]] void CallThrower(const QString& aMessage) {
    ThrowProgramError(aMessage);
    // Keeps the call from being a tail call, so this frame stays on the stack.
    asm volatile("");
}

[[gnu::noinline]] void ReadPastTheEnd() {
    const std::vector<int> values;
    static_cast<void>(values.at(3));
}

QString ReportOf(const std::function<void()>& aThrow) {
    try {
        aThrow();
    } catch (const std::exception& e) {
        return ExceptionLogger().GetExceptionDebugInfo(e);
    }
    return {};
}

// The location lines of a report, one per entry ("Module: ... / Source File: ...").
QStringList LocationLines(const QString& aReport) {
    QStringList lines = aReport.split(QStringLiteral("\r\n"));
    lines.removeIf([](const QString& aLine) { return !aLine.startsWith(QStringLiteral(" Module: ")); });
    return lines;
}

} // namespace

TEST(ExceptionLogger, ReportLayoutWithAndWithoutDebugInformation) {
    TExceptionReportData data;
    data.ClassName = QStringLiteral("EStoreError");
    data.Message = QStringLiteral("The store is locked.");
    data.RaiseLocation = {QStringLiteral("uObjectsStorage"), QStringLiteral("TObjectsStorage::Open()"), 120,
                          QStringLiteral("uObjectsStorage.cpp"), QStringLiteral("quorvane")};
    data.StackEntries = {
        data.RaiseLocation,
        // Outside any unit with debug information: the module stands in for the unit.
        {QString(), QString(), 0, QString(), QStringLiteral("libQt6Core.so.6")},
    };
    EXPECT_EQ(TExceptionLogger::FormatReport(data),
              QStringLiteral("EXCEPTION TRACER Exception: EStoreError\r\n"
                             "  Message: The store is locked.\r\n"
                             "\r\n"
                             " occured at: \r\n"
                             " Module: uObjectsStorage / Procedure: TObjectsStorage::Open() / Line:120 / "
                             "Source File: uObjectsStorage.cpp\r\n"
                             "\r\n"
                             "Stack back trace for Exception: \r\n"
                             " Module: uObjectsStorage / Procedure: TObjectsStorage::Open() / Line:120 / "
                             "Source File: uObjectsStorage.cpp\r\n"
                             " Module: libQt6Core.so.6 / Procedure:  / Line:0 / Source File: "));

    // The place of the throw has no such fallback.
    data.RaiseLocation = data.StackEntries.back();
    data.StackEntries.clear();
    EXPECT_TRUE(TExceptionLogger::FormatReport(data).endsWith(
        QStringLiteral(" occured at: \r\n Module:  / Procedure:  / Line:0 / Source File: \r\n\r\n"
                       "Stack back trace for Exception: ")));
}

// What the report promises holds in every build type: an optimised build reports a specialised copy
// of a function ("[clone .constprop.0]", "[clone .cold]") and may attribute the throw to a
// neighbouring line of the function, so the place is checked by function, file and the function's
// lines.
TEST(ExceptionLogger, ReportNamesWhereTheProgramThrewAndTheCallersOnTheStack) {
    const QString report = ReportOf([] { CallThrower(QStringLiteral("Nothing to save.")); });
    ASSERT_TRUE(report.startsWith(QStringLiteral("EXCEPTION TRACER Exception: Exception\r\n"
                                                 "  Message: Nothing to save.\r\n\r\n occured at: \r\n")))
        << report.toStdString();
    const QStringList lines = LocationLines(report);
    ASSERT_GE(lines.size(), 3) << report.toStdString();
    // The place of the throw, then the same place as the first entry of the stack.
    EXPECT_EQ(lines[0], lines[1]) << report.toStdString();
    const QRegularExpression throwPlace(QStringLiteral(
        "^ Module: tst_ExceptionLogger / Procedure: \\(anonymous namespace\\)::ThrowProgramError\\(QString "
        "const&\\)( \\[clone \\.[a-z.0-9]+\\])* / Line:([0-9]+) / Source File: tst_ExceptionLogger\\.cpp$"));
    const QRegularExpressionMatch match = throwPlace.match(lines[0]);
    ASSERT_TRUE(match.hasMatch()) << report.toStdString();
    const int line = match.captured(2).toInt();
    EXPECT_GE(line, kThrowerFirstLine) << report.toStdString();
    EXPECT_LE(line, gThrowLine + 1) << report.toStdString();
    // The caller follows.
    EXPECT_TRUE(lines[2].contains(QStringLiteral("Procedure: (anonymous namespace)::CallThrower(")))
        << report.toStdString();
}

TEST(ExceptionLogger, ThrowsInsideLibrariesAndOfAnyTypeAreTraced) {
    const QString report = ReportOf(ReadPastTheEnd);
    EXPECT_TRUE(report.startsWith(QStringLiteral("EXCEPTION TRACER Exception: std::out_of_range\r\n")))
        << report.toStdString();
    // Thrown inside the C++ library, which has no debug information here: the place of the throw
    // stays empty, its stack entry names the library.
    const QStringList lines = LocationLines(report);
    ASSERT_GE(lines.size(), 2) << report.toStdString();
    EXPECT_EQ(lines[0], QStringLiteral(" Module:  / Procedure:  / Line:0 / Source File: "));
    EXPECT_TRUE(lines[1].contains(QRegularExpression(
        QStringLiteral("^ Module: libstdc\\+\\+\\.so[.0-9]* / Procedure:  / Line:0 / Source File: $"))))
        << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("Procedure: (anonymous namespace)::ReadPastTheEnd()")))
        << report.toStdString();

    QString anyType;
    try {
        throw 42;
    } catch (...) {
        anyType = ExceptionLogger().GetCurrentExceptionDebugInfo();
    }
    EXPECT_TRUE(anyType.startsWith(
        QStringLiteral("EXCEPTION TRACER Exception: int\r\n  Message: Unknown exception\r\n")));
    EXPECT_TRUE(anyType.contains(QStringLiteral("Source File: tst_ExceptionLogger.cpp")))
        << anyType.toStdString();
}

TEST(ExceptionLogger, ExceptionThrownOnAWorkerIsReportedElsewhereWithItsOwnStack) {
    std::exception_ptr caught;
    std::thread worker([&caught] {
        try {
            CallThrower(QStringLiteral("Loading failed."));
        } catch (...) {
            caught = std::current_exception();
        }
    });
    worker.join();
    // Many throws meanwhile on this thread do not push the worker's record out.
    for (int i = 0; i < 20; ++i) {
        ReportOf([] { throw Exception(QStringLiteral("noise")); });
    }
    const QString report = ReportOf([&caught] { std::rethrow_exception(caught); });
    EXPECT_TRUE(report.contains(QStringLiteral("  Message: Loading failed.\r\n")));
    EXPECT_TRUE(report.contains(QStringLiteral("Procedure: (anonymous namespace)::CallThrower(")))
        << report.toStdString();
}

TEST(ExceptionLogger, IgnoredTextsAreDataAndMatchAnywhere) {
    TExceptionLogger& logger = ExceptionLogger();
    EXPECT_EQ(logger.IgnoredTexts(), TExceptionLogger::DefaultIgnoredTexts());
    ASSERT_EQ(TExceptionLogger::DefaultIgnoredTexts().size(), 6);
    TExceptionReportData data;
    data.ClassName = QStringLiteral("EAccessViolation");
    data.Message = QStringLiteral("Access violation");
    for (int i = 0; i < 5; ++i) {
        data.StackEntries.push_back(
            {QStringLiteral("uMain"), QStringLiteral("Step%1").arg(i), i, QString(), {}});
    }
    EXPECT_FALSE(logger.IsIgnored(TExceptionLogger::FormatReport(data)));
    data.StackEntries.insert(data.StackEntries.begin() + 3,
                             {QStringLiteral("Controls"), QStringLiteral("TControl.WMLButtonUp"), 7, {}, {}});
    EXPECT_TRUE(logger.IsIgnored(TExceptionLogger::FormatReport(data)));

    logger.SetIgnoredTexts({QStringLiteral("Procedure: Step4")});
    EXPECT_TRUE(logger.IsIgnored(TExceptionLogger::FormatReport(data)));
    logger.SetIgnoredTexts(TExceptionLogger::DefaultIgnoredTexts());
}
