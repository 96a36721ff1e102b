// The client for sites that answer only a real browser: each page load runs one page-fetch helper
// program (Vireflow or Tarnwick), which loads the URL in an off-screen browser and writes the page
// into an output file that this client reads and deletes.
#pragma once

#include "uRequestPacer.h"
#include "uTextOnlyHttpClient.h"

#include <optional>

// Which helper a client runs: their worst cases differ (Tarnwick may load three pages per request).
enum TPageFetchHelperKind { hkVireflow, hkTarnwick };

class TCefConsoleHttpClient : public TTextOnlyHttpClient {
public:
    // Allowance for the helper and its browser to start, on top of the helper's own worst case.
    static constexpr quint32 kHelperStartUpMs = 30000;
    // The longest a helper of that kind may take for one request, start-up included.
    static quint32 HelperWorstCaseMs(TPageFetchHelperKind aKind, bool aIsSingleProcess);

    // aOutputDir: folder for the temporary output files (empty: the page is read from the helper's
    // standard output); aCacheDir: the browser cache folder handed to the helper (may be empty).
    TCefConsoleHttpClient(const QString& aBinaryName, std::shared_ptr<IProxyProvider> aProxyProvider,
                          bool aIsSingleProcess, const QString& aOutputDir, const QString& aCacheDir,
                          TPageFetchHelperKind aKind = hkVireflow);
    ~TCefConsoleHttpClient() override;
    TCefConsoleHttpClient(const TCefConsoleHttpClient&) = delete;
    TCefConsoleHttpClient& operator=(const TCefConsoleHttpClient&) = delete;

    int SleepTimeout() const;
    void SetSleepTimeout(int aSleepTimeout);
    TLogLevel FailureLogLevel() const;
    void SetFailureLogLevel(TLogLevel aLevel);
    // Milliseconds one helper run may take before it is ended and the request fails.
    quint32 ReadTimeout() const;
    void SetReadTimeout(quint32 aReadTimeout);
    const QString& BinaryName() const { return fBinaryName; }
    const QString& CacheDir() const { return fCacheDir; }

    // The only working operation; progress is not reported. The others raise "Not implemented".
    // aActiveFunction is asked before the request and during every wait of it (the client's turn,
    // the pacing, the helper's run, which is ended once it answers false): the text then stays
    // empty and nothing is raised.
    using TTextOnlyHttpClient::Get;
    void Get(const QString& aURL, QString& aStr, const TOnProgressEvent& onProgress,
             const TActiveFunction& aActiveFunction) override;

private:
    mutable TVCriticalSection fCriticalSection;
    QString fBinaryName;
    std::shared_ptr<IProxyProvider> fProxyProvider;
    bool fIsSingleProcess;
    quint32 fReadTimeout;
    int fSleepTimeout = 0;
    TRequestPacer fPacer;
    TLogLevel fFailureLogLevel = llDebug;
    QString fOutputDir;
    QString fCacheDir;
};
