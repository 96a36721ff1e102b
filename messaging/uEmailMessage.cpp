/*
 * Holds a reply message's plain and evaluated subject and body, stores it as one object, and
 * derives the named template and the per-recipient copy. EvalSubject and EvalBody run a text
 * through the evaluator chain and set a flag for that text. GetSubjectToSend and GetBodyToSend
 * return the evaluated text only when its flag is set. Load and Save map the persisted fields to
 * properties of one stored object; the evaluated texts, their flags and the test flag are not
 * stored. The destination copy takes the evaluated texts as they stand, so evaluating it
 * afterwards would run the ad title through the evaluators, since the title is then part of
 * fSubject.
 */
#include "uEmailMessage.h"

#include "uObjectsStorage.h"
#include "uTextUtils.h"

namespace {
// Property names of the stored message object, shared by Load and Save so that what Save writes is
// read back under the same key.
const QString kId = QStringLiteral("id");
const QString kBcc = QStringLiteral("bcc");
const QString kTrackingAppendix = QStringLiteral("email_tracking_appendix");
const QString kSubject = QStringLiteral("subject");
const QString kIncludeTitle = QStringLiteral("include_title_ad_in_sbj");
const QString kBody = QStringLiteral("body");
const QString kIsHtml = QStringLiteral("is_html");
const QString kAttachments = QStringLiteral("attachments");
const QString kTemplateName = QStringLiteral("templateName");
} // namespace

// Each new message gets a generated id; the other fields keep their in-class defaults, so the
// ad-title flag starts on.
TEmailMessage::TEmailMessage()
    : fId(GenerateGUID()) {}

// The is-evaled flags are copied with the texts, so the copy sends what the source would send
// without evaluating again.
TEmailMessage::TEmailMessage(const IEmailMessage& aEmailMessage)
    : fId(aEmailMessage.GetId())
    , fBCC(aEmailMessage.GetBCC())
    , fEmailTrackingAppendix(aEmailMessage.GetEmailTrackingAppendix())
    , fSubject(aEmailMessage.GetSubject())
    , fSubjectEvaled(aEmailMessage.GetSubjectEvaled())
    , fIncludeAdTitleInSubject(aEmailMessage.GetIncludeAdTitleInSubject())
    , fBody(aEmailMessage.GetBody())
    , fBodyEvaled(aEmailMessage.GetBodyEvaled())
    , fIsHTML(aEmailMessage.GetIsHTML())
    , fIsTest(aEmailMessage.GetIsTest())
    , fAttachments(aEmailMessage.GetAttachments())
    , fSubjectIsEvaled(aEmailMessage.GetSubjectIsEvaled())
    , fBodyIsEvaled(aEmailMessage.GetBodyIsEvaled()) {}

QString TEmailMessage::EvalText(const QString& aText, const TTextEvaluators& aEvaluators) {
    QString text = aText;
    for (ITextEvaluator* evaluator : aEvaluators) {
        // Each evaluator is dereferenced unchecked, so the list must hold no null pointers; an
        // empty list returns aText unchanged.
        text = evaluator->EvalText(text);
    }
    return text;
}

// The flag is set even for an empty value, so GetBodyToSend then returns that empty text instead
// of falling back to fBody.
void TEmailMessage::SetBodyEvaled(const QString& aValue) {
    fBodyEvaled = aValue;
    fBodyIsEvaled = true;
}

// Only the subject is trimmed: a chain that yields "  Hi  " leaves the subject "Hi", while a body
// keeps its blanks.
void TEmailMessage::SetSubjectEvaled(const QString& aValue) {
    fSubjectEvaled = aValue.trimmed();
    fSubjectIsEvaled = true;
}

// Always starts from fSubject, not from an earlier evaluated subject, so calling it twice does not
// evaluate the result a second time.
void TEmailMessage::EvalSubject(const TTextEvaluators& aEvaluators) {
    SetSubjectEvaled(EvalText(fSubject, aEvaluators));
}

void TEmailMessage::EvalBody(const TTextEvaluators& aEvaluators) {
    SetBodyEvaled(EvalText(fBody, aEvaluators));
}

QString TEmailMessage::GetSubjectToSend() const {
    return fSubjectIsEvaled ? fSubjectEvaled : fSubject;
}

QString TEmailMessage::GetBodyToSend() const {
    return fBodyIsEvaled ? fBodyEvaled : fBody;
}

// Missing properties read as empty text or false, and an empty stored id gets a new one. The
// evaluated texts and their flags keep whatever values they had.
void TEmailMessage::Load(TObjectsStorage& aObjectsStorage, qint32 aObjectID) {
    const QString id = aObjectsStorage.GetObjectPropText(aObjectID, kId);
    fId = id.isEmpty() ? GenerateGUID() : id;
    fBCC = aObjectsStorage.GetObjectPropText(aObjectID, kBcc);
    fEmailTrackingAppendix = aObjectsStorage.GetObjectPropText(aObjectID, kTrackingAppendix);
    fSubject = aObjectsStorage.GetObjectPropText(aObjectID, kSubject);
    fIncludeAdTitleInSubject = aObjectsStorage.GetObjectPropBool(aObjectID, kIncludeTitle, false);
    fBody = aObjectsStorage.GetObjectPropText(aObjectID, kBody);
    fIsHTML = aObjectsStorage.GetObjectPropBool(aObjectID, kIsHtml, false);
    fAttachments = SplitTextLines(aObjectsStorage.GetObjectPropText(aObjectID, kAttachments));
}

// Always adds a new object under aParentID instead of updating one; older objects stay unless the
// caller deletes them, as TEmailMessageWithAccounts::Save does.
qint32 TEmailMessage::Save(TObjectsStorage& aObjectsStorage, qint32 aParentID) {
    const qint32 id = aObjectsStorage.AddObject(ObjectType(), aParentID, QString(), true);
    aObjectsStorage.SetObjectProp(id, kId, fId);
    aObjectsStorage.SetObjectProp(id, kBcc, fBCC);
    aObjectsStorage.SetObjectProp(id, kTrackingAppendix, fEmailTrackingAppendix);
    aObjectsStorage.SetObjectProp(id, kSubject, fSubject);
    aObjectsStorage.SetObjectProp(id, kIncludeTitle, fIncludeAdTitleInSubject);
    aObjectsStorage.SetObjectProp(id, kBody, fBody);
    aObjectsStorage.SetObjectProp(id, kIsHtml, fIsHTML);
    // CR LF after every path; SplitTextLines reads the same list back.
    aObjectsStorage.SetObjectProp(id, kAttachments, JoinTextLines(fAttachments));
    return id;
}

// The base Load runs first, so fSubject is already loaded when it serves as the default template
// name.
void TEmailMessageTemplate::Load(TObjectsStorage& aObjectsStorage, qint32 aObjectID) {
    TEmailMessage::Load(aObjectsStorage, aObjectID);
    fTemplateName = aObjectsStorage.GetObjectPropText(aObjectID, kTemplateName, fSubject);
}

qint32 TEmailMessageTemplate::Save(TObjectsStorage& aObjectsStorage, qint32 aParentID) {
    const qint32 id = TEmailMessage::Save(aObjectsStorage, aParentID);
    aObjectsStorage.SetObjectProp(id, kTemplateName, fTemplateName);
    return id;
}

TEmailMessageWithDestination::TEmailMessageWithDestination(const IEmailMessage& aEmailMessage,
                                                           const QString& aDestination,
                                                           const QString& aCampaignName,
                                                           const QString& aAdTitle, const QString& aAdURL)
    : TEmailMessage(aEmailMessage)
    , fDestination(aDestination)
    , fCampaignName(aCampaignName)
    , fAdURL(aAdURL) {
    // With the flag off the copy keeps the source texts unchanged and only records destination,
    // campaign and link; aAdTitle is not kept.
    if (!fIncludeAdTitleInSubject) {
        return;
    }
    // With ad title "Bike" and subject "Hello" the subject becomes "Bike Hello"; the evaluated
    // subject is trimmed after the prefix, so an empty one becomes "Bike".
    fSubject = aAdTitle + QLatin1Char(' ') + fSubject;
    // Written directly: the rule applies to an unevaluated message too, which stays unevaluated.
    fSubjectEvaled = (aAdTitle + QLatin1Char(' ') + fSubjectEvaled).trimmed();
    // A blank line separates the link from the text; an HTML body also gets two line breaks,
    // because HTML rendering ignores the CR LF pairs.
    const QString linkSuffix =
        fIsHTML ? QStringLiteral("\r\n\r\n<br/><br/>") + aAdURL : QStringLiteral("\r\n\r\n") + aAdURL;
    // The raw body always gets the link, even when empty, so a message sent unevaluated still
    // carries it.
    fBody += linkSuffix;
    // An evaluated body of blanks only is as empty as none: with the link it would go out as an
    // answer that says nothing, where every route refuses an empty body.
    if (!fBodyEvaled.trimmed().isEmpty()) {
        fBodyEvaled += linkSuffix;
    }
}
