// The preview area beside the results: tabs whose first page shows the selected ad in an embedded
// browser (zoom, keyword highlighting, the "IP test" page) with a details panel for the poster's
// e-mail address, phone number, ZIP code and odometer. Other pages (the map, the timeline) are
// added with AddPage. A Craigslist ad's contact details are read in the background; those of other
// sites come from the page shown. UI thread, except the downloader's own thread.
#pragma once

#include "uEntry.h"
#include "uPreviewRules.h"
#include "uVCriticalSection.h"

#include <QElapsedTimer>
#include <QTabWidget>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollBar;
class QTimer;
class QWebEngineView;
class TPreviewInterceptor;
class TPreviewPage;
class TReplyToInfoDownloader;
class TSearch;

// What the preview reads of the window.
struct TPreviewHost {
    std::function<std::shared_ptr<TSearch>()> CurrentSearch;
    // The first selected result (the list's), and the check mark added last.
    std::function<IEntryPtr()> SelectedEntry;
    std::function<IEntryPtr()> LastSelected;
    std::function<bool()> Exitting;
    std::function<bool()> Landscape;
    std::function<bool()> ShowMobileVersion;
    // Whether the results list is shown and has a selected row: then it is scrolled into view.
    std::function<void()> ScrollSelectedIntoView;
    // Where links leave for (the desktop's browser, the mail program).
    std::function<void(const QString& aUrl)> OpenExternal;
    std::function<void(const QString& aUrl)> OpenMail;
    // The proxy credentials for a proxy host: {user, password} or empty when none applies.
    std::function<std::optional<std::pair<QString, QString>>(const QString& aHost)> ProxyCredentials;
    // Reads a Craigslist ad's contact details on the downloader's thread; empty: the real reading.
    std::function<void(IEntry& aEntry)> ContactReader;
};

class TPreviewPane : public QTabWidget {
    Q_OBJECT
public:
    static inline const QString kEmailMarker = kEmailResultLinkPrefix;
    static constexpr int kCaptchaPollMs = 200;
    static constexpr int kCaptchaWaitMs = 10000;
    // What the web preview says in place of a page while pages must not load (%1: why).
    static inline const QString kPagesNotLoaded = QStringLiteral(
        "Web pages are not loaded here: Quorvane's forward proxy, which takes them through the proxies you "
        "set for the web preview, is missing, and loading them directly would pass those proxies by.\n\n"
        "%1.\n\nRestart Quorvane to start its forward proxy again, or tick \"Don't use proxies in the "
        "\"Web Preview\" panel\" in Settings (page Network) and restart it to load pages directly.");
    // The line that names the ad whose page is not loaded (%1: its address).
    static inline const QString kPageNotLoaded = QStringLiteral("The ad's page: %1");

    // aHighlightLibrary: the page-helper script file (its text is read at each use, a missing file
    // does nothing).
    TPreviewPane(TPreviewHost aHost, const TPreviewHosts& aHosts, const QString& aHighlightLibrary,
                 QWidget* aParent = nullptr);
    ~TPreviewPane() override;

    // Adds a page after the web preview (the map, the timeline).
    int AddPage(QWidget* aPage, const QString& aCaption) { return addTab(aPage, aCaption); }

    // ---- What the window calls
    void OnResultSelected();
    void ShowEntryDetails(const QString& aContact, const QString& aPhoneNumber, const QString& aMileage,
                          const QString& aZipCode, const QString& aDescription);
    void ClearEntryDetails() { ShowEntryDetails({}, {}, {}, {}, {}); }
    void ClearWebPreview();
    void ApplyWebZoom();
    IEntryPtr GetCurrentEntry() const;
    void SetCurrentEntry(const IEntryPtr& aEntry);
    QString CurrentPreviewURL() const { return fCurrentPreviewURL; }
    bool CanFocusWebPreview() const { return fCanFocusWebPreview; }
    TReplyToInfoDownloader& Downloader() const { return *fReplyToInfoDownloader; }
    // The "Referrer" value a request of the preview gets: the current Craigslist entry's search
    // address for that entry's own ".html" page.
    QString ReferrerFor(const QString& aRequestUrl) const;
    // Runs the keyword highlighting on the page shown (when there are keywords).
    void HighlightKeywords();
    // From now on no page is loaded (aWhy says why the forward proxy is missing); the preview shows
    // kPagesNotLoaded in the browser's place, and the ad's address when one is selected.
    void RefusePages(const QString& aWhy);
    bool PagesRefused() const { return !fPagesRefusedWhy.isEmpty(); }

    QWidget* tsWebPreview = nullptr;
    QWebEngineView* wbPreviewCef = nullptr;
    TPreviewPage* fPage = nullptr;
    QLabel* lblZoomLevel = nullptr;
    QCheckBox* cbHighlightkeywords = nullptr;
    QScrollBar* sbWebZoom = nullptr;
    QPushButton* btnWebPreviewIpTest = nullptr;
    QWidget* pnlEntryProps = nullptr;
    QLineEdit* edtContact = nullptr;
    QLineEdit* edtPhoneNumber = nullptr;
    QLineEdit* edtZipCode = nullptr;
    QLineEdit* edtMileage = nullptr;
    QLabel* lblMileage = nullptr;
    QLabel* lblPagesNotLoaded = nullptr;

signals:
    // A page load has been handled (visited mark, details, scripts, zoom).
    void PreviewLoaded(const QString& aUrl);

protected:
    bool eventFilter(QObject* aWatched, QEvent* aEvent) override;

private:
    void CreateWidgets();
    void LoadFinished(bool aOk);
    void RunScript(const QString& aScript);
    QString LibraryText() const;
    void StartCaptchaWatch();
    void ShowDetailsOf(const IEntryPtr& aEntry);
    void ShowPagesNotLoaded(const QString& aAddress);

    TPreviewHost fHost;
    TPreviewHosts fHosts;
    QString fHighlightLibrary;
    mutable TVCriticalSection fCriticalSection{QStringLiteral("TPreviewPane.fCriticalSection")};
    IEntryPtr fCurrentEntry; // under fCriticalSection
    QString fCurrentPreviewURL;
    QString fPagesRefusedWhy;
    QElapsedTimer fLastPreviewURLLoadedAt;
    bool fCanFocusWebPreview = true;
    std::unique_ptr<TReplyToInfoDownloader> fReplyToInfoDownloader;
    TPreviewInterceptor* fInterceptor = nullptr;
    QTimer* fCaptchaTimer = nullptr;
    QElapsedTimer fCaptchaStarted;
    IEntryPtr fCaptchaEntry;
    std::shared_ptr<bool> fAlive = std::make_shared<bool>(true);
};
