// The Craigslist sites on one local server, for the window tests that run real searches: the
// Craigslist hosts point at it while it lives. Each site (the host's first label) answers with a
// fixture page of its own or the common one; requests can be held until the test lets them go, so
// a test sees searches that are still running.
#pragma once

#include "HttpTestPeers.h"

#include <QByteArray>
#include <QMap>
#include <QSet>
#include <QString>
#include <condition_variable>
#include <functional>
#include <mutex>

class TCraigslistTestSites {
public:
    TCraigslistTestSites();
    ~TCraigslistTestSites();
    TCraigslistTestSites(const TCraigslistTestSites&) = delete;
    TCraigslistTestSites& operator=(const TCraigslistTestSites&) = delete;

    // The fixture (a file of the craigslist fixtures) every site without one of its own answers
    // with; none: such a site answers 404, or the status AnswerUnservedWith set.
    void Serve(const QString& aFixture);
    // The status of a page without a fixture: 404 (the page is not there) unless set, 503 for a
    // site that is down, say.
    void AnswerUnservedWith(int aStatus);
    // aSite's own fixture; a held site waits until Release or until it is served unheld.
    void Serve(const QString& aSite, const QString& aFixture, bool aHeld = false);
    // Pictures (paths ending in ".jpg") are answered by aPicture, at once and uncounted.
    void ServePictures(std::function<QByteArray(const QString& aPath)> aPicture);
    // Holds every request until Release.
    void Hold();
    // Holds every request from the aNumber-th on (counting from 1), whichever site it asks.
    void HoldFrom(int aNumber);
    // Lets every held request go and holds none from now on.
    void Release();

    // The site of the last request held by HoldFrom.
    QString HeldSite();
    // The page requests of aSite so far, of every site, and those in the server now.
    int Requests(const QString& aSite);
    int Requests();
    int Waiting();

private:
    void Answer(const QString& aHost, const QString& aPath, httplib::Response& aResponse);

    std::mutex fMutex;
    std::condition_variable fChanged;
    QString fCommonFixture;
    int fUnservedStatus = 404;
    QMap<QString, QString> fPages;
    QSet<QString> fHeld;
    bool fHoldAll = false;
    std::function<QByteArray(const QString&)> fPicture;
    QMap<QString, int> fRequests;
    int fTotal = 0;
    int fWaiting = 0;
    int fHoldFrom = 0;
    int fCount = 0;
    QString fHeldSite;
    TLocalHttpServer fServer; // last, so it stops before the members its handlers use
};
