/*
 * Sends a reply through a ClassifiedAds ad's contact form on the worker thread. WorkOn navigates
 * to the job's ad page; once the load ends it waits FillDelayMs and asks for the page source, and
 * a page without a "respond.php?" link completes as "skipped". Otherwise a script fills name,
 * email and message, FormFilled checks that all three fields took their values, claims the job's
 * irreversible step and submits, and a poller waits for the "Message sent" heading or PollLimitMs.
 * The callbacks come back later, so each re-checks that its job is still the active one and not
 * yet complete.
 */
#include "uClassifiedAdsReplier.h"

#include "uLogger.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {
const QString kClassName = QStringLiteral("TClassifiedAdsReplier");
const QString kSubmitScript = QStringLiteral("document.getElementById(\"contactform\").submit();");

// aValue as a JavaScript string literal: JSON escapes quotes, backslashes and every control
// character, line breaks of any kind included.
QString JsonStringLiteral(const QString& aValue) {
    // Compact JSON of a one-element array has exactly one bracket byte at each end; for a"b it is
    // ["a\"b"], and dropping those two bytes leaves "a\"b", a quoted literal ready to paste into a
    // script.
    const QByteArray array = QJsonDocument(QJsonArray{aValue}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}
} // namespace

// All three limits are two minutes; the other fields, FillDelayMs among them, keep the values
// TBrowserWorkerTimings starts with.
TBrowserWorkerTimings TClassifiedAdsReplier::DefaultTimings() {
    TBrowserWorkerTimings timings;
    timings.PollLimitMs = 120000;
    timings.JobWaitMs = 120000;
    timings.CallerWaitMs = 120000;
    return timings;
}

TClassifiedAdsReplier::TClassifiedAdsReplier(TPrivate, TBrowserWorkerTimings aTimings)
    : TSingletonBrowserWorker(kClassName, std::move(aTimings)) {}

TClassifiedAdsReplier::~TClassifiedAdsReplier() {
    EndThread();
}

void TClassifiedAdsReplier::Reply(const IEntryJobPtr& aJob) {
    // The log line keeps the name the program has always written.
    Enqueue(aJob, kClassName + QStringLiteral(".ExtractInfo"));
}

QString TClassifiedAdsReplier::GetReferrerFor(const QString& aRequestUrl) const {
    return JobReferrer(aRequestUrl, ssClassifiedAds, QStringLiteral(".htm"));
}

QString TClassifiedAdsReplier::FormFillScript(const QString& aName, const QString& aEmail,
                                              const QString& aMessage) {
    // Every field is looked up before any is written, so a form lacking one field is left
    // untouched and the script returns false.
    return QStringLiteral("(function () {"
                          " var values = [[\"name\", %1], [\"email\", %2], [\"message\", %3]];"
                          " var fields = [];"
                          " for (var i = 0; i < values.length; i++) {"
                          "  var field = document.getElementsByName(values[i][0])[0];"
                          "  if (!field) { return false; }"
                          "  fields.push(field);"
                          " }"
                          " for (var j = 0; j < fields.length; j++) { fields[j].value = values[j][1]; }"
                          " return true;"
                          "})();")
        .arg(JsonStringLiteral(aName), JsonStringLiteral(aEmail), JsonStringLiteral(aMessage));
}

void TClassifiedAdsReplier::WorkOn(const IEntryJobPtr& aJob) {
    // The load's status is ignored here; whether the page holds a form is decided from its source.
    Navigate(aJob, [this, aJob](qint32) {
        Logger().Debug(kClassName + QStringLiteral(".NavigateEntryUrl.LoadEnd"));
        SleepUnlessTerminated(std::chrono::milliseconds(Timings().FillDelayMs));
        FillAndSubmitForm(aJob);
    });
    // A job given up by its caller before its form was sent is not waited for any further.
    if (!WaitForJob(aJob, Timings().JobWaitMs, [aJob] { return aJob->GetAbandoned(); })) {
        Browser()->Stop();
    }
}

void TClassifiedAdsReplier::FillAndSubmitForm(const IEntryJobPtr& aJob) {
    // The load end may arrive after a stop request or after another job became the active one;
    // then the page is not read.
    if (StopRequested() || !IsActiveJob(aJob)) {
        return;
    }
    Logger().Debug(kClassName + QStringLiteral(".FillAndSubmitForm"));
    Browser()->GetMainFrameSource(OnWorker<const QString&>([this, aJob](const QString& aSource) {
        // The source arrives later still, by which time the job may have been replaced or already
        // completed.
        if (!IsActiveJob(aJob) || aJob->GetIsComplete()) {
            return;
        }
        if (!aSource.contains(QStringLiteral("respond.php?"))) {
            Complete(aJob, QStringLiteral("skipped"));
            return;
        }
        // The skip check comes first, so an abandoned job on a page without a form still ends as
        // "skipped"; only filling is withheld.
        if (aJob->GetAbandoned()) {
            return;
        }
        const QString script =
            FormFillScript(DataValue(aJob, QStringLiteral("name")), DataValue(aJob, QStringLiteral("email")),
                           DataValue(aJob, QStringLiteral("message")));
        Browser()->ExecuteJavaScript(script, OnWorker<const QVariant&>([this, aJob](const QVariant& aResult) {
                                         FormFilled(aJob, aResult);
                                     }));
    }));
}

void TClassifiedAdsReplier::FormFilled(const IEntryJobPtr& aJob, const QVariant& aAllFieldsSet) {
    if (!IsActiveJob(aJob) || aJob->GetIsComplete()) {
        return;
    }
    // A form that did not take all three values is never sent half filled.
    if (aAllFieldsSet.typeId() != QMetaType::Bool || !aAllFieldsSet.toBool()) {
        Logger().Debug(kClassName +
                       QStringLiteral(": the contact form lacks a name, email or message field"));
        Complete(aJob, QStringLiteral("error"));
        return;
    }
    // This succeeds while the job is open, moving it to committed, or when it is already
    // committed; once Abandon has won it fails and the job is left without a result.
    if (!aJob->BeginIrreversibleStep()) {
        Logger().Debug(kClassName + QStringLiteral(": the form is not sent, its caller gave up"));
        return;
    }
    // The submit runs without a result callback; only the poller learns whether it worked.
    Browser()->ExecuteJavaScript(kSubmitScript);
    // The limit is copied so the poller does not capture this.
    const qint64 limit = Timings().PollLimitMs;
    StartPoller(aJob, [aJob, limit](const QString& aSource, bool aOwnPage, qint64 aElapsedMs) {
        // Only the job's own page counts as the confirmation, while the time limit applies to any
        // poll; with 120000 ms, the first poll past two minutes ends the job as "error".
        if (aOwnPage && aSource.contains(QStringLiteral("<h1>Message sent</h1>"))) {
            Complete(aJob, QStringLiteral("success"));
            return true;
        }
        if (aElapsedMs > limit) {
            Complete(aJob, QStringLiteral("error"));
            return true;
        }
        return false;
    });
}
