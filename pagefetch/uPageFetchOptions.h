// The page-fetch helper's command line, the browser switches and time-outs that follow from it, and
// the result file it writes. Kept apart from the browser so these rules run without starting one.
#pragma once

#include <QString>
#include <QStringList>

// The two builds of the helper: Vireflow is the general one, Tarnwick the CarsCom one.
enum class TPageFetchBuild { Vireflow, Tarnwick };

struct TPageFetchOptions {
    QString Url;
    bool SingleProcess = false; // Vireflow only; Tarnwick never reads "-singleProcess"
    QString ProxyHost;
    QString ProxyPort;
    QString ProxyUser;
    bool ProxyUserGiven = false; // "-proxyUser" was given (its value may be empty): the password is on stdin
    QString OutputFile;
    QString CacheDir;
};

// Reads the options from the captured command line (SetCommandLineArgs). An option counts only as a
// whole argument equal to its name, case included, followed by its value; the first such one wins.
TPageFetchOptions ReadPageFetchOptions(TPageFetchBuild aBuild);

// The longest time one page load may take, in milliseconds.
quint32 PageFetchReadTimeout(TPageFetchBuild aBuild, bool aSingleProcess);

// The proxy password: the bytes of aFd up to the first CR or LF or the end of input, as UTF-8.
// Reads one byte at a time so nothing after the line is taken from the stream.
QString ReadPasswordLine(int aFd);

// The browser switches for this run: aInherited (the environment's switches) without any proxy or
// process-model switch of its own, since this run's options decide those, plus "--disable-gpu",
// "--proxy-server=host:port" when a proxy host is given, and "--single-process" when asked.
// Raises Exception when the proxy host or port could smuggle further switches in.
QString BuildChromiumFlags(const QString& aInherited, const TPageFetchOptions& aOptions, bool aSingleProcess);

// False for folders whose removal would take user data with it: empty, the root, the home folder
// or any folder above it.
bool IsFolderSafeToDelete(const QString& aFolder);

// Writes the result text as the output file holds it, replacing any file of that name: UTF-8 with a
// byte-order mark, the text's lines (split at CR LF, CR or LF) each followed by CR LF. False when it
// cannot be written.
bool WriteResultFile(const QString& aText, const QString& aFileName);
