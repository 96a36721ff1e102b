// What the page-fetch tests share: the helper programs' paths, the environment the test process
// hands them, one direct helper run with the page-fetch client's arguments and standard input, and
// a look for browser processes a run left behind.
#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QProcessEnvironment>
#include <QString>

// The path of a helper program ("vireflow" or "tarnwick") where the build puts it, beside the main program.
QString HelperPath(const QString& aName);

// Sets environment variables of this process (which helper runs inherit) and restores them on
// destruction.
class TEnvironmentGuard {
public:
    TEnvironmentGuard() = default;
    ~TEnvironmentGuard();
    TEnvironmentGuard(const TEnvironmentGuard&) = delete;
    TEnvironmentGuard& operator=(const TEnvironmentGuard&) = delete;
    void Set(const char* aName, const QString& aValue);

private:
    QMap<QByteArray, std::pair<bool, QByteArray>> fSaved; // name: was set, old value
};

// The environment a browser test gives its helpers: off-screen, no GPU (plus aExtraChromiumFlags),
// the sandbox off for root, and aMarker, which the helper's browser processes inherit.
void SetBrowserEnvironment(TEnvironmentGuard& aGuard, const QString& aMarker,
                           const QString& aExtraChromiumFlags = QString());

// A fresh random marker for SetBrowserEnvironment.
QString NewMarker();
// Processes other than this one whose environment holds aMarker.
QList<qint64> ProcessesWithMarker(const QString& aMarker);
// Waits until no process holds aMarker; false when some are still there after a generous while.
bool NoProcessLeft(const QString& aMarker);

struct THelperRun {
    bool Finished = false;
    int ExitCode = -1;
    QByteArray OutputBytes; // the output file as the helper wrote it
    QString Output;         // the same decoded, without its byte-order mark
};

// Runs a helper directly the way the page-fetch client does without a proxy: "-url", the URL,
// "-outputFile" and a fresh empty "out" file, standard input closed at once. The environment is
// this process's.
THelperRun RunHelperDirectly(const QString& aProgram, const QString& aUrl);
