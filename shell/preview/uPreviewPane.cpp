/*
 * Builds and drives the preview tab. It holds a header with zoom, highlight and IP-test controls,
 * a wrapping panel of contact details, the web view with its TPreviewPage, and a label that
 * replaces the view while pages are refused. OnResultSelected picks the entry to show, fills the
 * detail boxes and loads the entry's link. LoadFinished marks the entry visited, reads missing
 * contact details, mileage and description from the page's HTML, and runs the highlight and
 * page-mode scripts. fCurrentEntry is read and written only under fCriticalSection. Asynchronous
 * callbacks (toHtml, the reply-info downloader, Synch) hold a weak_ptr to fAlive and return at
 * once after the destructor sets it false.
 */
#include "uPreviewPane.h"

#include "uAdTextUtils.h"
#include "uDetailsPanel.h"
#include "uEntryProperties.h"
#include "uExceptions.h"
#include "uLogger.h"
#include "uPreviewPage.h"
#include "uReplyToInfoDownloader.h"
#include "uSearch.h"
#include "uSynchronizator.h"

#include <QAuthenticator>
#include <QCheckBox>
#include <QEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace {

const QString kAboutBlank = QStringLiteral("about:blank");
// Each script clicks the page's mode switch only when the page's pagemode is not already the
// wanted mode, so running it again does not toggle back.
const QString kShowMobileScript = QStringLiteral(
    "if (pagemode != \"mobile\") { document.querySelectorAll(\"li.fsel.desktop.linklike\")[0].click() };");
const QString kShowDesktopScript = QStringLiteral(
    "if (pagemode != \"desktop\") { document.querySelectorAll(\"li.fsel.mobile.linklike\")[0].click() };");

// An entry without a properties object gives an empty value; HasProperty then gives false.
QString Property(const IEntryPtr& aEntry, const QString& aKey) {
    const IEntryPropertiesPtr properties = aEntry->GetEntryProperties();
    return properties ? properties->GetPropValue(aKey) : QString();
}

bool HasProperty(const IEntryPtr& aEntry, const QString& aKey) {
    const IEntryPropertiesPtr properties = aEntry->GetEntryProperties();
    return properties && properties->HasProp(aKey);
}

} // namespace

TPreviewPane::TPreviewPane(TPreviewHost aHost, const TPreviewHosts& aHosts, const QString& aHighlightLibrary,
                           QWidget* aParent)
    : QTabWidget(aParent)
    , fHost(std::move(aHost))
    , fHosts(aHosts)
    , fHighlightLibrary(aHighlightLibrary)
    , fReplyToInfoDownloader(std::make_unique<TReplyToInfoDownloader>(fHost.ContactReader)) {
    setObjectName(QStringLiteral("pcPreview"));
    setDocumentMode(true);
    // The load clock starts here, so MsSinceLastLoad has a value before any page has loaded.
    fLastPreviewURLLoadedAt.start();
    CreateWidgets();
    fReplyToInfoDownloader->Start();
}

// fAlive goes false first, so callbacks still queued from toHtml or Synch see the pane as gone.
// The downloader is then stopped and waited for before its owner is destroyed.
TPreviewPane::~TPreviewPane() {
    *fAlive = false;
    fReplyToInfoDownloader->Terminate();
    fReplyToInfoDownloader->WaitFor();
}

void TPreviewPane::CreateWidgets() {
    tsWebPreview = new QWidget(this);
    tsWebPreview->setObjectName(QStringLiteral("tsWebPreview"));
    auto* layout = new QVBoxLayout(tsWebPreview);
    layout->setContentsMargins(0, 2, 0, 0);
    layout->setSpacing(2);

    auto* header = new QWidget(tsWebPreview);
    header->setObjectName(QStringLiteral("pnlWebPreviewHeader"));
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(4, 0, 4, 0);
    lblZoomLevel = new QLabel(QStringLiteral("Zoom level (100%)  "), header);
    lblZoomLevel->setObjectName(QStringLiteral("lblZoomLevel"));
    sbWebZoom = new QScrollBar(Qt::Horizontal, header);
    sbWebZoom->setObjectName(QStringLiteral("sbWebZoom"));
    // ApplyWebZoom turns the bar's position in 0..kZoomBarMaximum into a zoom level.
    sbWebZoom->setRange(0, kZoomBarMaximum);
    sbWebZoom->setPageStep(1);
    sbWebZoom->setValue(0);
    // At the window's smallest size the zoom bar gives up its room first: the captions stay whole,
    // the zoom level's included while it still has its trailing blanks (until the first page loads).
    sbWebZoom->setMinimumWidth(32);
    sbWebZoom->setMaximumWidth(160);
    cbHighlightkeywords = new QCheckBox(QStringLiteral("Highlight keywords"), header);
    cbHighlightkeywords->setObjectName(QStringLiteral("cbHighlightkeywords"));
    cbHighlightkeywords->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    btnWebPreviewIpTest = new QPushButton(QStringLiteral("IP test"), header);
    btnWebPreviewIpTest->setObjectName(QStringLiteral("btnWebPreviewIpTest"));
    btnWebPreviewIpTest->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    headerLayout->addWidget(lblZoomLevel);
    headerLayout->addWidget(sbWebZoom);
    headerLayout->addSpacing(8);
    headerLayout->addWidget(cbHighlightkeywords);
    headerLayout->addStretch(1);
    headerLayout->addWidget(btnWebPreviewIpTest);
    // The bars clip rather than hold the preview wide: the results beside it need the room more.
    header->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    layout->addWidget(header);

    pnlEntryProps = new QWidget(tsWebPreview);
    pnlEntryProps->setObjectName(QStringLiteral("pnlEntryProps"));
    // Each box is as wide as its value at least, so the value shows whole; the pairs of a caption
    // and its box go into one row while they fit (a wide preview), else into two or more (a narrow
    // one), and the address and the phone number share the room left in their rows.
    auto* props = new TWrappingRowLayout(pnlEntryProps);
    props->setContentsMargins(4, 0, 3, 0);
    props->setSpacing(6);
    // Puts a caption and a TDetailsBox in one pair widget, so the wrapping layout moves them
    // together. aStretch is set on the pair, which is what the layout's Stretch reads, while the
    // box takes all spare room inside the pair. aLabelOut hands the caption back when the caller
    // needs it.
    const auto edit = [this, props](const QString& aLabel, const QString& aName, const QString& aLeast,
                                    int aStretch, QLabel** aLabelOut = nullptr) {
        auto* pair = new QWidget(pnlEntryProps);
        auto* pairLayout = new QHBoxLayout(pair);
        pairLayout->setContentsMargins(0, 0, 0, 0);
        auto* label = new QLabel(aLabel, pair);
        auto* line = new TDetailsBox(aLeast, pair);
        line->setObjectName(aName);
        // The pane filters each box's events to select its whole text on focus or click.
        line->installEventFilter(this);
        label->setBuddy(line);
        pairLayout->addWidget(label);
        pairLayout->addWidget(line, 1);
        QSizePolicy policy = pair->sizePolicy();
        policy.setHorizontalStretch(aStretch);
        pair->setSizePolicy(policy);
        props->addWidget(pair);
        if (aLabelOut != nullptr) {
            *aLabelOut = label;
        }
        return line;
    };
    // Email and phone have stretch 1, so in a shared row they split the leftover width; ZIP and
    // odometer have 0 and stay at their preferred widths.
    edtContact =
        edit(QStringLiteral("Email:"), QStringLiteral("edtContact"), QStringLiteral("name@example.com"), 1);
    edtPhoneNumber = edit(QStringLiteral("Phone Number:"), QStringLiteral("edtPhoneNumber"),
                          QStringLiteral("555-555-5555"), 1);
    edtZipCode = edit(QStringLiteral("ZIP: "), QStringLiteral("edtZipCode"), QStringLiteral("00000"), 0);
    edtMileage = edit(QStringLiteral("Odometer:"), QStringLiteral("edtMileage"), QStringLiteral("000000"), 0,
                      &lblMileage);
    // As high as its rows at the width it gets; the browser below takes the rest.
    QSizePolicy propsPolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // Height-for-width makes the parent layout ask TWrappingRowLayout::heightForWidth, so the
    // panel is as tall as its wrapped rows at its current width.
    propsPolicy.setHeightForWidth(true);
    pnlEntryProps->setSizePolicy(propsPolicy);
    // Hidden until ShowEntryDetails gets an e-mail or a phone number.
    pnlEntryProps->hide();
    layout->addWidget(pnlEntryProps);

    wbPreviewCef = new QWebEngineView(tsWebPreview);
    wbPreviewCef->setObjectName(QStringLiteral("wbPreviewCef"));
    // The page is a QObject child of the view, so the view deletes it.
    fPage = new TPreviewPage(QWebEngineProfile::defaultProfile(), wbPreviewCef);
    fPage->setObjectName(QStringLiteral("wbPreviewCefPage"));
    fPage->settings()->setDefaultTextEncoding(QStringLiteral("utf-8"));
    // Decide reads Hosts for every navigation, so the hosts are copied in before the first load.
    fPage->Hosts = fHosts;
    // The page's rule reads the pane's state through these: the current preview address, the time
    // since the last noted load, and a restart of that clock on each Proceed.
    fPage->CurrentPreviewUrl = [this] { return fCurrentPreviewURL; };
    fPage->MsSinceLastLoad = [this] { return fLastPreviewURLLoadedAt.elapsed(); };
    fPage->OnNavigationNoted = [this] { fLastPreviewURLLoadedAt.restart(); };
    fPage->OnOpenExternal = [this](const QString& aUrl) {
        if (fHost.OpenExternal) {
            fHost.OpenExternal(aUrl);
        }
    };
    fPage->OnOpenMail = [this](const QString& aUrl) {
        if (fHost.OpenMail) {
            fHost.OpenMail(aUrl);
        }
    };
    wbPreviewCef->setPage(fPage);
    // The browser's default address, loaded now: the view then draws through OpenGL before the
    // window is first shown, and the window is not made anew (a new native window) later.
    fPage->load(QUrl(kAboutBlank));
    // The interceptor is the page's child. ReferrerFor gives a value only for the current ad's own
    // page.
    fInterceptor = new TPreviewInterceptor(fPage);
    fInterceptor->ReferrerFor = [this](const QString& aUrl) { return ReferrerFor(aUrl); };
    // A POST to a /reply/ address on the fHosts.Craigslist host, while the current entry is from
    // that site, starts polling the page for its reply options.
    fInterceptor->OnPost = [this](const QString& aUrl) {
        const IEntryPtr entry = GetCurrentEntry();
        if (aUrl.contains(QLatin1String("/reply/")) && !fHosts.Craigslist.isEmpty() &&
            aUrl.contains(fHosts.Craigslist, Qt::CaseInsensitive) && entry &&
            entry->GetFromSite() == ssCraigslist) {
            StartCaptchaWatch();
        }
    };
    fPage->setUrlRequestInterceptor(fInterceptor);
    layout->addWidget(wbPreviewCef, 1);
    lblPagesNotLoaded = new QLabel(tsWebPreview);
    lblPagesNotLoaded->setObjectName(QStringLiteral("lblPagesNotLoaded"));
    lblPagesNotLoaded->setWordWrap(true);
    lblPagesNotLoaded->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblPagesNotLoaded->setTextFormat(Qt::PlainText);
    lblPagesNotLoaded->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblPagesNotLoaded->setMargin(12);
    // The Ignored width lets a long reason wrap instead of widening the preview. The label takes
    // the same stretch of 1 as the view, whose place it takes.
    lblPagesNotLoaded->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
    lblPagesNotLoaded->hide();
    layout->addWidget(lblPagesNotLoaded, 1);
    addTab(tsWebPreview, QStringLiteral("Web Preview"));

    connect(fPage, &QWebEnginePage::loadFinished, this, &TPreviewPane::LoadFinished);
    connect(sbWebZoom, &QScrollBar::valueChanged, this, &TPreviewPane::ApplyWebZoom);
    connect(btnWebPreviewIpTest, &QPushButton::clicked, this, [this] {
        // The IP test loads only when an address is configured and pages are not refused.
        if (!fHosts.IpTestUrl.isEmpty() && !PagesRefused()) {
            fPage->load(QUrl(fHosts.IpTestUrl));
        }
    });
    connect(fPage, &QWebEnginePage::proxyAuthenticationRequired, this,
            [this](const QUrl&, QAuthenticator* aAuthenticator, const QString& aProxyHost) {
                const auto credentials =
                    fHost.ProxyCredentials ? fHost.ProxyCredentials(aProxyHost) : std::nullopt;
                if (credentials) {
                    aAuthenticator->setUser(credentials->first);
                    aAuthenticator->setPassword(credentials->second);
                }
            });
    fCaptchaTimer = new QTimer(this);
    fCaptchaTimer->setInterval(kCaptchaPollMs);
    connect(fCaptchaTimer, &QTimer::timeout, this, [this] {
        // Once kCaptchaWaitMs has passed since StartCaptchaWatch the timer stops, but this last
        // tick still fetches and checks the page once more.
        if (fCaptchaStarted.elapsed() > kCaptchaWaitMs) {
            fCaptchaTimer->stop();
        }
        const std::weak_ptr<bool> alive = fAlive;
        // fCaptchaEntry is captured by value, so a later StartCaptchaWatch cannot change which
        // entry this HTML applies to. The HTML counts only if it contains reply_options and that
        // entry is still current.
        fPage->toHtml([this, alive, entry = fCaptchaEntry](const QString& aSource) {
            const auto stillAlive = alive.lock();
            if (!stillAlive || !*stillAlive || !entry || !aSource.contains(QLatin1String("reply_options")) ||
                GetCurrentEntry() != entry) {
                return;
            }
            fCaptchaTimer->stop();
            fCaptchaEntry.reset();
            // The HTML becomes the entry's contact text, and the e-mail and phone are parsed from
            // it. Synch then refreshes the boxes only if the pane lives and the host still has
            // that entry selected.
            entry->SetEntryContactInfoText(aSource);
            QString email;
            QString phone;
            GetEntryContactDetails(*entry, aSource, email, phone);
            entry->SetContact(email);
            entry->SetPhoneNumber(phone);
            Synch().SynchronizeNonBlocking(
                QStringLiteral("TformMain.wbPreviewCefBeforeResourceLoad: reply CAPTCHA resolved"),
                [this, alive, entry](const QString&) {
                    const auto living = alive.lock();
                    if (living && *living && fHost.SelectedEntry && fHost.SelectedEntry() == entry) {
                        ShowDetailsOf(entry);
                    }
                },
                QString(), 0, true, true, false, false);
        });
    });
}

bool TPreviewPane::eventFilter(QObject* aWatched, QEvent* aEvent) {
    if (auto* line = qobject_cast<QLineEdit*>(aWatched);
        line != nullptr &&
        (aEvent->type() == QEvent::FocusIn || aEvent->type() == QEvent::MouseButtonRelease)) {
        // selectAll is deferred to the event loop so it runs after the line edit's own focus or
        // mouse handling, which would otherwise reset the selection.
        QTimer::singleShot(0, line, &QLineEdit::selectAll);
    }
    // The event is never consumed; it always goes on to the box.
    return QTabWidget::eventFilter(aWatched, aEvent);
}

// ---- The current entry

IEntryPtr TPreviewPane::GetCurrentEntry() const {
    const TVLock lock(fCriticalSection);
    return fCurrentEntry;
}

void TPreviewPane::SetCurrentEntry(const IEntryPtr& aEntry) {
    const TVLock lock(fCriticalSection);
    fCurrentEntry = aEntry;
}

// Gives the entry's search address only for the request that is exactly the current entry's link,
// on the fHosts.Craigslist host, with a path ending in .html. Any other request, such as the
// page's subresources, gets empty and so no header.
QString TPreviewPane::ReferrerFor(const QString& aRequestUrl) const {
    const IEntryPtr entry = GetCurrentEntry();
    if (!entry || entry->GetFromSite() != ssCraigslist || fHosts.Craigslist.isEmpty()) {
        return {};
    }
    const QString search = entry->GetSearchUrl();
    if (search.isEmpty() || aRequestUrl != entry->GetLink() ||
        !aRequestUrl.contains(fHosts.Craigslist, Qt::CaseInsensitive) ||
        !QUrl(aRequestUrl).path().endsWith(QLatin1String(".html"), Qt::CaseInsensitive)) {
        return {};
    }
    return search;
}

// ---- Showing a result

void TPreviewPane::ShowDetailsOf(const IEntryPtr& aEntry) {
    ShowEntryDetails(aEntry->GetContact(), aEntry->GetPhoneNumber(),
                     Property(aEntry, QStringLiteral("mileage")), Property(aEntry, QStringLiteral("zip")),
                     aEntry->GetDescription());
}

void TPreviewPane::ShowEntryDetails(const QString& aContact, const QString& aPhoneNumber,
                                    const QString& aMileage, const QString& aZipCode,
                                    const QString& aDescription) {
    static_cast<void>(aDescription);
    edtContact->setText(aContact);
    edtPhoneNumber->setText(aPhoneNumber);
    edtZipCode->setText(aZipCode);
    edtMileage->setText(aMileage);
    // The odometer's caption and box go together.
    edtMileage->parentWidget()->setVisible(!aMileage.isEmpty());
    // The panel shows only when there is an e-mail or a phone number; a ZIP or mileage alone does
    // not show it.
    pnlEntryProps->setVisible(!aContact.isEmpty() || !aPhoneNumber.isEmpty());
    if (fHost.ScrollSelectedIntoView) {
        fHost.ScrollSelectedIntoView();
    }
}

void TPreviewPane::ClearWebPreview() {
    fCanFocusWebPreview = false;
    wbPreviewCef->setFocusPolicy(Qt::NoFocus);
    // fCurrentPreviewURL is set before the load, so Decide already sees about:blank as the current
    // preview.
    fCurrentPreviewURL = kAboutBlank;
    fPage->load(QUrl(kAboutBlank));
    fCanFocusWebPreview = true;
    wbPreviewCef->setFocusPolicy(Qt::StrongFocus);
}

void TPreviewPane::OnResultSelected() {
    // The entry is cleared first, so when the host is exiting or an exception is thrown,
    // ReferrerFor and the reply check see no entry.
    SetCurrentEntry(nullptr);
    if (fHost.Exitting && fHost.Exitting()) {
        return;
    }
    try {
        const IEntryPtr selected = fHost.SelectedEntry ? fHost.SelectedEntry() : nullptr;
        const IEntryPtr last = fHost.LastSelected ? fHost.LastSelected() : nullptr;
        QString address = kAboutBlank;
        if (selected && selected->GetLink().contains(kEmailMarker)) {
            // A result made from an imported e-mail has no page.
            ClearEntryDetails();
        } else if (selected) {
            // A last-selected entry, when the host reports one, wins over the selected one; its
            // link becomes the address to load.
            const IEntryPtr entry = last ? last : selected;
            SetCurrentEntry(entry);
            address = entry->GetLink();
            if (const auto search = fHost.CurrentSearch ? fHost.CurrentSearch() : nullptr) {
                search->SetEntrySelected(address);
            }
            // A Craigslist-site entry with neither e-mail nor phone gets its reply info downloaded
            // in the background. When it is done, the boxes are refreshed only if the pane lives
            // and that entry is still selected.
            if (entry->GetContact().isEmpty() && entry->GetPhoneNumber().isEmpty() &&
                entry->GetFromSite() == ssCraigslist) {
                const std::weak_ptr<bool> alive = fAlive;
                fReplyToInfoDownloader->DownloadAsync(entry, [this, alive, entry] {
                    Synch().SynchronizeNonBlocking(
                        QStringLiteral("TformMain.OnResultSelected"),
                        [this, alive, entry](const QString&) {
                            const auto living = alive.lock();
                            if (living && *living && fHost.SelectedEntry && fHost.SelectedEntry() == entry) {
                                ShowDetailsOf(entry);
                            }
                        },
                        QString(), 0, true, true, false, false);
                });
            }
            // The boxes show at once what the entry already has; the download may fill them in
            // later.
            ShowDetailsOf(entry);
        } else {
            ClearEntryDetails();
        }
        const bool exitting = fHost.Exitting && fHost.Exitting();
        // With pages refused nothing loads; the address only goes into the refusal text.
        if (PagesRefused()) {
            // Nothing is loaded; the user learns why, and which page it would have been.
            fCurrentPreviewURL = address;
            ShowPagesNotLoaded(address);
        } else if (address != fPage->url().toString() && currentWidget() == tsWebPreview && !exitting) {
            // second is rebuilt from the same entries and equals address for a normal result. For
            // an imported-e-mail result, address stays about:blank while second is the entry's
            // link, so nothing is loaded and the previous page stays.
            const QString second = selected ? (last ? last->GetLink() : selected->GetLink()) : kAboutBlank;
            if (second == address) {
                fCurrentPreviewURL = address;
                fCanFocusWebPreview = false;
                wbPreviewCef->setFocusPolicy(Qt::NoFocus);
                // JavaScript is turned off for addresses on the EbayClassifieds host, compared
                // case-insensitively, and turned back on for every other page.
                const bool ebay = !fHosts.EbayClassifieds.isEmpty() &&
                                  address.toLower().contains(fHosts.EbayClassifieds.toLower());
                fPage->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, !ebay);
                fPage->load(QUrl(address));
            }
        }
    } catch (...) {
        Logger().Debug(QStringLiteral("Showing a result: ") + CurrentExceptionMessage());
    }
}

// ---- After a page has loaded

QString TPreviewPane::LibraryText() const {
    // An empty path or an unreadable file gives empty text, which HighlightKeywords and
    // LoadFinished take as no library and so skip their scripts.
    QFile file(fHighlightLibrary);
    if (fHighlightLibrary.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromUtf8(file.readAll());
}

void TPreviewPane::RunScript(const QString& aScript) {
    if (!aScript.isEmpty()) {
        fPage->runJavaScript(aScript);
    }
}

void TPreviewPane::HighlightKeywords() {
    const auto search = fHost.CurrentSearch ? fHost.CurrentSearch() : nullptr;
    const QString library = LibraryText();
    if (!search || library.isEmpty()) {
        return;
    }
    RunScript(KeywordHighlightScript(library, search->Keywords()));
}

void TPreviewPane::LoadFinished(bool aOk) {
    // The clock restarts on every finish, failed loads included, so MsSinceLastLoad counts from
    // the last completed load.
    fLastPreviewURLLoadedAt.restart();
    const QString url = fPage->url().toString();
    try {
        const IEntryPtr entry = fHost.SelectedEntry ? fHost.SelectedEntry() : nullptr;
        // about:blank loads, such as ClearWebPreview's, and loads with no selected entry only
        // reset zoom and focus below.
        if (url != kAboutBlank && entry) {
            entry->SetVisited(true);
            // A page that did not load shows the browser's own error page: nothing of the ad is
            // read from it, so the next load of the ad reads its page.
            if (aOk && entry->GetFromSite() != ssCraigslist) {
                // needDetails holds only when the entry has no e-mail, phone, mileage or ZIP. Any
                // one of these stops the contact parsing, though a missing description is still
                // read from the page.
                const bool needDetails = entry->GetContact().isEmpty() && entry->GetPhoneNumber().isEmpty() &&
                                         !HasProperty(entry, QStringLiteral("mileage")) &&
                                         !HasProperty(entry, QStringLiteral("zip"));
                const std::weak_ptr<bool> alive = fAlive;
                // The entry is captured rather than looked up again, so the HTML goes to the ad
                // whose page loaded even if the selection changed meanwhile. The boxes update only
                // while that entry is still selected.
                fPage->toHtml([this, alive, entry, needDetails](const QString& aSource) {
                    const auto living = alive.lock();
                    if (!living || !*living) {
                        return;
                    }
                    try {
                        if (needDetails) {
                            entry->SetEntryTextIfEmpty(aSource);
                            QString email;
                            QString phone;
                            GetEntryContactDetails(*entry, aSource, email, phone);
                            entry->SetContact(email);
                            entry->SetPhoneNumber(phone);
                            GetEntryMileage(*entry);
                        }
                        if (entry->GetDescription().isEmpty()) {
                            entry->SetDescription(GetEntryDescription(*entry, aSource));
                        }
                        if (fHost.SelectedEntry && fHost.SelectedEntry() == entry) {
                            ShowDetailsOf(entry);
                        }
                    } catch (...) {
                        Logger().Debug(QStringLiteral("Reading the previewed page: ") +
                                       CurrentExceptionMessage());
                    }
                });
            }
            // Runs before the HTML arrives, so the boxes first show what the entry already has.
            ShowDetailsOf(entry);
            if (cbHighlightkeywords->isChecked()) {
                HighlightKeywords();
            }
            if (!fHosts.Craigslist.isEmpty() && url.toLower().contains(fHosts.Craigslist.toLower())) {
                // The mobile script runs only when the host reports both landscape and wanting the
                // mobile version; every other case asks for the desktop page.
                const bool mobile = fHost.Landscape && fHost.Landscape() && fHost.ShowMobileVersion &&
                                    fHost.ShowMobileVersion();
                RunScript(mobile ? kShowMobileScript : kShowDesktopScript);
            }
            const QString library = LibraryText();
            if (!library.isEmpty()) {
                RunScript(GeneralVisitorScript(library));
            }
        }
    } catch (...) {
        Logger().Debug(QStringLiteral("After the preview loaded: ") + CurrentExceptionMessage());
    }
    // Zoom, focus and the PreviewLoaded signal follow every load, whether it failed, was
    // about:blank, or threw.
    ApplyWebZoom();
    fCanFocusWebPreview = true;
    wbPreviewCef->setFocusPolicy(Qt::StrongFocus);
    emit PreviewLoaded(url);
}

void TPreviewPane::RefusePages(const QString& aWhy) {
    // The reason is trimmed and its trailing dots dropped, so " Down.. " becomes "Down". An empty
    // or all-dots reason falls back to the default text.
    fPagesRefusedWhy = aWhy.trimmed();
    while (fPagesRefusedWhy.endsWith(QLatin1Char('.'))) {
        fPagesRefusedWhy.chop(1);
    }
    if (fPagesRefusedWhy.isEmpty()) {
        fPagesRefusedWhy = QStringLiteral("The forward proxy is not running");
    }
    // Whatever is shown or loading goes; the browser gives its place to the reason.
    fPage->load(QUrl(kAboutBlank));
    wbPreviewCef->hide();
    btnWebPreviewIpTest->setEnabled(false);
    lblPagesNotLoaded->show();
    const IEntryPtr entry = GetCurrentEntry();
    // The current entry's link, if there is one, is named in the text.
    ShowPagesNotLoaded(entry ? entry->GetLink() : QString());
}

void TPreviewPane::ShowPagesNotLoaded(const QString& aAddress) {
    QString text = kPagesNotLoaded.arg(fPagesRefusedWhy);
    // The page line is added only for a real address; about:blank or empty gives the reason alone.
    if (!aAddress.isEmpty() && aAddress != kAboutBlank) {
        text += QStringLiteral("\n\n") + kPageNotLoaded.arg(aAddress);
    }
    lblPagesNotLoaded->setText(text);
}

void TPreviewPane::ApplyWebZoom() {
    // One level drives both the view's factor and the caption, so the two always agree.
    const double level = ZoomLevel(sbWebZoom->value(), sbWebZoom->maximum());
    wbPreviewCef->setZoomFactor(ZoomFactor(level));
    lblZoomLevel->setText(ZoomLabel(level));
}

void TPreviewPane::StartCaptchaWatch() {
    // Remembers the entry that was current at the POST; the tick's callback applies the reply only
    // to that entry, and only while it is still current.
    fCaptchaEntry = GetCurrentEntry();
    fCaptchaStarted.restart();
    fCaptchaTimer->start();
}
