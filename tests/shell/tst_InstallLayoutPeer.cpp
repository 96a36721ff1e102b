// The install layout: `cmake --install` of the build folder under a prefix gives the program, the
// page-fetch helpers beside it, the templates and the desktop entry, and nothing else; the build
// folder holds the same program folder and templates that ./run.sh starts the program with.
#include "ProgramTestSupport.h"
#include "uDataFolder.h"

#include <QDir>
#include <QDirIterator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QStringList FilesUnder(const QString& aRoot) {
    QStringList files;
    QDirIterator it(aRoot, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        files << QDir(aRoot).relativeFilePath(it.next());
    }
    files.sort();
    return files;
}

const QStringList kPrograms = {QStringLiteral("quorvane"), QStringLiteral("tarnwick"),
                               QStringLiteral("vireflow")};

TEST(InstallLayoutPeer, InstallsTheProgramItsHelpersTemplatesAndDesktopEntry) {
    QTemporaryDir dir;
    // A blank in the prefix: the desktop entry must still start the program.
    const QString prefix = dir.filePath(QStringLiteral("opt quorvane"));
    QProcess install;
    install.setProcessChannelMode(QProcess::MergedChannels);
    install.start(
        QStringLiteral(QV_CMAKE_COMMAND),
        {QStringLiteral("--install"), QStringLiteral(QV_BUILD_DIR), QStringLiteral("--prefix"), prefix});
    ASSERT_TRUE(install.waitForFinished(120000));
    ASSERT_EQ(install.exitCode(), 0) << install.readAll().toStdString();

    QStringList expected;
    for (const QString& program : kPrograms) {
        expected << QStringLiteral("bin/") + program;
        EXPECT_TRUE(QFileInfo(prefix + QStringLiteral("/bin/") + program).isExecutable())
            << program.toStdString();
    }
    for (const QString& name : DataFolderTemplateFiles()) {
        expected << QStringLiteral("share/quorvane/") + name;
    }
    // The preview's page-helper script ships beside the templates.
    expected << QStringLiteral("share/quorvane/jsHighlight.js");
    // The location map's files (the build copies them beside the templates), read where installed.
    const QStringList maps =
        QDir(QStringLiteral(QV_BUILD_DIR "/data/maps")).entryList({QStringLiteral("*.cur")});
    EXPECT_TRUE(maps.contains(QStringLiteral("usa.cur")));
    for (const QString& map : maps) {
        expected << QStringLiteral("share/quorvane/maps/") + map;
    }
    expected << QStringLiteral("share/applications/quorvane.desktop")
             << QStringLiteral("share/icons/hicolor/scalable/apps/quorvane.svg");
    expected.sort();
    EXPECT_EQ(FilesUnder(prefix), expected);

    const QString entry = ReadWholeFile(prefix + QStringLiteral("/share/applications/quorvane.desktop"));
    EXPECT_TRUE(entry.contains(QStringLiteral("\nExec=\"%1/bin/quorvane\"\n").arg(prefix)))
        << entry.toStdString();
    EXPECT_TRUE(entry.contains(
        QStringLiteral("\nIcon=%1/share/icons/hicolor/scalable/apps/quorvane.svg\n").arg(prefix)))
        << entry.toStdString();
    const QString validate = FindProgram(QStringLiteral("desktop-file-validate"));
    ASSERT_FALSE(validate.isEmpty())
        << "desktop-file-validate is missing: install the package desktop-file-utils";
    QProcess validation;
    validation.setProcessChannelMode(QProcess::MergedChannels);
    validation.start(validate, {prefix + QStringLiteral("/share/applications/quorvane.desktop")});
    ASSERT_TRUE(validation.waitForFinished(30000));
    EXPECT_EQ(validation.exitCode(), 0);
    EXPECT_EQ(validation.readAll(), QByteArray()) << "no warnings either";

    // The installed program runs from its prefix.
    const TProgramRun run =
        RunProgram({QStringLiteral("--type=renderer")}, 0, {}, prefix + QStringLiteral("/bin/quorvane"));
    EXPECT_TRUE(run.Finished);
    EXPECT_EQ(run.ExitCode, 0);
}

TEST(InstallLayoutPeer, TheBuildFolderHoldsTheSameProgramFolderAndTemplates) {
    const QString build = QStringLiteral(QV_BUILD_DIR);
    for (const QString& program : kPrograms) {
        EXPECT_TRUE(QFileInfo(build + QStringLiteral("/bin/") + program).isExecutable())
            << program.toStdString();
    }
    // Found from the program's folder as the installed ones are: data/ beside bin/.
    for (const QString& name : DataFolderTemplateFiles()) {
        EXPECT_TRUE(QFileInfo::exists(build + QStringLiteral("/data/") + name)) << name.toStdString();
    }
}

} // namespace
