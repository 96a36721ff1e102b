// What the page-fetch tests share: a local web server, one run of a helper program with the
// arguments and standard input the main program gives it, and a tinyproxy started for one test.
#pragma once

#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <atomic>
#include <httplib.h>
#include <memory>
#include <thread>

// A cpp-httplib server on 127.0.0.1 and a free port, serving from its own thread.
class TLocalWebServer {
public:
    TLocalWebServer();
    ~TLocalWebServer();
    httplib::Server& Server() { return fServer; }
    // Starts serving; call after the handlers are set.
    void Start();
    int Port() const { return fPort; }
    QString Url(const QString& aPath) const;
    // Set when the server stops, so handlers that hold a request open can let go.
    const std::atomic<bool>& Stopping() const { return fStopping; }

private:
    httplib::Server fServer;
    int fPort = 0;
    std::atomic<bool> fStopping{false};
    std::thread fThread;
};

// The path of a helper program ("vireflow" or "tarnwick") as the build puts it beside the main program.
QString HelperPath(const QString& aName);

// The environment a helper gets in tests: off-screen, without GPU, the sandbox off for root, the
// test's private HOME, aExtraChromiumFlags added, and a marker that its browser processes inherit.
QProcessEnvironment HelperEnvironment(const QString& aMarker, const QString& aExtraChromiumFlags = QString());

struct THelperRun {
    bool Finished = false;
    int ExitCode = -1;
    QString Output;         // the output file's text without its byte-order mark
    QByteArray OutputBytes; // the output file as written
    QByteArray StdErr;
    qint64 Pid = 0;
};

struct THelperRequest {
    QString Program; // full path
    QString Url;
    bool SingleProcess = false;
    bool UseProxy = false;
    QString ProxyHost;
    QString ProxyPort;
    QString ProxyUser;
    QString ProxyPassword;
    QString CacheDir;
    QString ExtraChromiumFlags;
    int TimeoutMs = 120000;
};

// Runs the helper as the main program does: the argument list of the page-fetch client, the proxy
// password and a line break on standard input when a proxy is used, a fresh "out" file in a
// private folder as output. Kills the helper when it overruns aRequest.TimeoutMs.
THelperRun RunHelper(const THelperRequest& aRequest, const QString& aMarker);

// Processes (other than this one) whose environment holds aMarker.
QList<qint64> ProcessesWithMarker(const QString& aMarker);

// A fresh random marker for HelperEnvironment.
QString NewMarker();

// tinyproxy in the foreground with its own configuration and log, on a free loopback port.
class TTinyProxy {
public:
    // aUser/aPassword: Basic authentication that the proxy demands; empty for none.
    TTinyProxy(const QString& aUser, const QString& aPassword);
    ~TTinyProxy();
    bool Started() const { return fStarted; }
    QString Error() const { return fError; }
    int Port() const { return fPort; }
    QString Log() const;

private:
    QTemporaryDir fDir;
    QProcess fProcess;
    int fPort = 0;
    bool fStarted = false;
    QString fError;
};
