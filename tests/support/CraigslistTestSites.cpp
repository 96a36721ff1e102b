/*
 * Serves the Craigslist fixture pages from one local HTTP server. The constructor registers a
 * handler for every GET path, starts the server and points the Craigslist site hosts at its port;
 * the destructor lets held requests go and puts the hosts back. The setters run on the test's
 * thread while Answer runs on the server's threads, so all of that state is kept under fMutex.
 * Each change that can end a hold wakes fChanged. Answer takes the site from the host's first
 * label, counts the request, waits while it is held, then sends the site's fixture, the common
 * one, or the unserved status.
 */
#include "CraigslistTestSites.h"

#include "uSiteHosts.h"

#include <QFile>
#include <chrono>

using namespace std::chrono_literals;

TCraigslistTestSites::TCraigslistTestSites() {
    // Runs on the server's threads, once per request for any path, with the Host header naming the
    // site.
    fServer.Server().Get(".*", [this](const httplib::Request& aRequest, httplib::Response& aResponse) {
        Answer(QString::fromStdString(aRequest.get_header_value("Host")),
               QString::fromStdString(aRequest.path), aResponse);
    });
    fServer.Start();
    const QString port = QString::number(fServer.Port());
    OverrideSiteHosts(ssCraigslist, {QStringLiteral("127.0.0.1:") + port, QStringLiteral("localhost:") + port,
                                     QStringLiteral("127.0.0.1:") + port});
}

TCraigslistTestSites::~TCraigslistTestSites() {
    // Release comes first so requests still waiting in Answer wake and finish, instead of keeping
    // fServer's threads until their 60 s wait runs out.
    Release();
    ResetSiteHosts();
}

void TCraigslistTestSites::Serve(const QString& aFixture) {
    const std::lock_guard lock(fMutex);
    fCommonFixture = aFixture;
}

void TCraigslistTestSites::AnswerUnservedWith(int aStatus) {
    const std::lock_guard lock(fMutex);
    fUnservedStatus = aStatus;
}

void TCraigslistTestSites::Serve(const QString& aSite, const QString& aFixture, bool aHeld) {
    const std::lock_guard lock(fMutex);
    fPages[aSite] = aFixture;
    if (aHeld) {
        fHeld.insert(aSite);
    } else {
        fHeld.remove(aSite);
    }
    // Wakes waiting requests so one held for this site checks again; serving the site unheld lets
    // it go.
    fChanged.notify_all();
}

void TCraigslistTestSites::ServePictures(std::function<QByteArray(const QString&)> aPicture) {
    const std::lock_guard lock(fMutex);
    fPicture = std::move(aPicture);
}

void TCraigslistTestSites::Hold() {
    const std::lock_guard lock(fMutex);
    fHoldAll = true;
}

void TCraigslistTestSites::HoldFrom(int aNumber) {
    const std::lock_guard lock(fMutex);
    fHoldFrom = aNumber;
}

// Per-site holds are cleared too, so a site must be served held again to be held again. fCount is
// not reset.
void TCraigslistTestSites::Release() {
    const std::lock_guard lock(fMutex);
    fHeld.clear();
    fHoldAll = false;
    fHoldFrom = 0;
    fChanged.notify_all();
}

QString TCraigslistTestSites::HeldSite() {
    const std::lock_guard lock(fMutex);
    return fHeldSite;
}

int TCraigslistTestSites::Requests(const QString& aSite) {
    const std::lock_guard lock(fMutex);
    return fRequests.value(aSite);
}

int TCraigslistTestSites::Requests() {
    const std::lock_guard lock(fMutex);
    return fTotal;
}

int TCraigslistTestSites::Waiting() {
    const std::lock_guard lock(fMutex);
    return fWaiting;
}

void TCraigslistTestSites::Answer(const QString& aHost, const QString& aPath, httplib::Response& aResponse) {
    std::function<QByteArray(const QString&)> picture;
    {
        const std::lock_guard lock(fMutex);
        picture = fPicture;
    }
    // Pictures are answered before the locked counting and waiting, so they are never counted or
    // held. The handler is copied under the lock and called outside it.
    if (picture && aPath.endsWith(QLatin1String(".jpg"))) {
        const QByteArray bytes = picture(aPath);
        aResponse.set_content(bytes.constData(), static_cast<size_t>(bytes.size()), "image/jpeg");
        return;
    }
    const QString site = aHost.section(QLatin1Char('.'), 0, 0);
    QString fixture;
    int unservedStatus = 404;
    {
        std::unique_lock lock(fMutex);
        ++fRequests[site];
        ++fTotal;
        ++fWaiting;
        // fCount only advances while HoldFrom is set, because of the short-circuit. With
        // HoldFrom(3), the first two requests pass, and the third and every later one are held.
        // HeldSite ends up naming the last one held.
        const bool held = fHoldFrom > 0 && ++fCount >= fHoldFrom;
        if (held) {
            fHeldSite = site;
        }
        // A request held by HoldFrom waits until Release sets fHoldFrom back to 0. Any hold that
        // is never released ends after 60 s, and the request is answered anyway.
        fChanged.wait_for(lock, 60s, [this, &site, held] {
            return !fHoldAll && !fHeld.contains(site) && (!held || fHoldFrom == 0);
        });
        --fWaiting;
        // Read after the wait, so a Serve made while the request was held decides its page.
        fixture = fPages.value(site, fCommonFixture);
        unservedStatus = fUnservedStatus;
    }
    if (fixture.isEmpty()) {
        aResponse.status = unservedStatus;
        return;
    }
    // A fixture that cannot be opened answers 500 with its name, so the test output shows which
    // file was missing.
    QFile file(FixturePath(QStringLiteral("craigslist/") + fixture));
    if (!file.open(QIODevice::ReadOnly)) {
        aResponse.status = 500;
        aResponse.set_content("missing fixture " + fixture.toStdString(), "text/plain");
        return;
    }
    aResponse.set_content(file.readAll().toStdString(), "text/html; charset=utf-8");
}
