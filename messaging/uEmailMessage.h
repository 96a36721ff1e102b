// A reply message as the user composes it once and the program sends to many ad posters: the
// message itself, a saved template, and the one-shot copy bound to one recipient and one ad.
#pragma once

#include "uEmailMessageInterfaces.h"

#include <QString>
#include <QStringList>
#include <memory>

class TObjectsStorage;

class TEmailMessage : public virtual IEmailMessage {
public:
    // A new id and the initial values (the ad title goes into the subject).
    TEmailMessage();
    // A copy of every field, the evaluated texts as they stand (not trimmed again) and the
    // attachment list.
    explicit TEmailMessage(const IEmailMessage& aEmailMessage);
    TEmailMessage(const TEmailMessage& aEmailMessage)
        : TEmailMessage(static_cast<const IEmailMessage&>(aEmailMessage)) {}
    TEmailMessage& operator=(const TEmailMessage&) = delete;
    ~TEmailMessage() override = default;

    // aText passed through every evaluator in order, each receiving the previous result.
    static QString EvalText(const QString& aText, const TTextEvaluators& aEvaluators);

    QString GetId() const override { return fId; }
    QString GetBody() const override { return fBody; }
    bool GetIsHTML() const override { return fIsHTML; }
    QString GetBCC() const override { return fBCC; }
    QString GetSubject() const override { return fSubject; }
    bool GetIncludeAdTitleInSubject() const override { return fIncludeAdTitleInSubject; }
    QStringList& GetAttachments() override { return fAttachments; }
    const QStringList& GetAttachments() const override { return fAttachments; }
    void SetBody(const QString& aValue) override { fBody = aValue; }
    void SetIsHTML(bool aValue) override { fIsHTML = aValue; }
    void SetBCC(const QString& aValue) override { fBCC = aValue; }
    void SetSubject(const QString& aValue) override { fSubject = aValue; }
    void SetIncludeAdTitleInSubject(bool aValue) override { fIncludeAdTitleInSubject = aValue; }
    QString GetEmailTrackingAppendix() const override { return fEmailTrackingAppendix; }
    void SetEmailTrackingAppendix(const QString& aValue) override { fEmailTrackingAppendix = aValue; }
    QString GetBodyEvaled() const override { return fBodyEvaled; }
    void SetBodyEvaled(const QString& aValue) override;
    bool GetIsTest() const override { return fIsTest; }
    void SetIsTest(bool aValue) override { fIsTest = aValue; }
    QString GetSubjectEvaled() const override { return fSubjectEvaled; }
    void SetSubjectEvaled(const QString& aValue) override;
    void Load(TObjectsStorage& aObjectsStorage, qint32 aObjectID) override;
    qint32 Save(TObjectsStorage& aObjectsStorage, qint32 aParentID) override;
    void EvalSubject(const TTextEvaluators& aEvaluators) override;
    void EvalBody(const TTextEvaluators& aEvaluators) override;
    bool GetSubjectIsEvaled() const override { return fSubjectIsEvaled; }
    bool GetBodyIsEvaled() const override { return fBodyIsEvaled; }
    QString GetSubjectToSend() const override;
    QString GetBodyToSend() const override;

    // The stored object type of a message.
    static QString ObjectType() { return QStringLiteral("message"); }

protected:
    QString fId;
    QString fBCC;
    QString fEmailTrackingAppendix;
    QString fSubject;
    QString fSubjectEvaled;
    bool fIncludeAdTitleInSubject = true;
    QString fBody;
    QString fBodyEvaled;
    bool fIsHTML = false;
    bool fIsTest = false;
    QStringList fAttachments;
    bool fSubjectIsEvaled = false;
    bool fBodyIsEvaled = false;
};

// A message the user saved under a name, kept in the saved-messages list.
class TEmailMessageTemplate : public TEmailMessage {
public:
    TEmailMessageTemplate() = default;
    explicit TEmailMessageTemplate(const IEmailMessage& aEmailMessage)
        : TEmailMessage(aEmailMessage) {}

    QString TemplateName() const { return fTemplateName; }
    void SetTemplateName(const QString& aValue) { fTemplateName = aValue; }

    // Also reads "templateName", which defaults to the loaded subject.
    void Load(TObjectsStorage& aObjectsStorage, qint32 aObjectID) override;
    // Also writes "templateName".
    qint32 Save(TObjectsStorage& aObjectsStorage, qint32 aParentID) override;

private:
    QString fTemplateName;
};

// A one-shot copy of a message for one recipient and one ad, made by the account's send and owned
// by the send job. With the ad-title flag the ad title goes before the subject and the ad link
// after the body; the ad texts themselves never pass through the evaluators.
class TEmailMessageWithDestination : public TEmailMessage {
public:
    // aDestination: an e-mail address, or for a reply-form send the ad's link.
    TEmailMessageWithDestination(const IEmailMessage& aEmailMessage, const QString& aDestination,
                                 const QString& aCampaignName, const QString& aAdTitle,
                                 const QString& aAdURL);

    QString Destination() const { return fDestination; }
    QString CampaignName() const { return fCampaignName; }
    QString AdURL() const { return fAdURL; }

private:
    QString fDestination;
    QString fCampaignName;
    QString fAdURL;
};
