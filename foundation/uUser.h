// The user record of the maker's web service: id, name, password, phone and e-mail address, each
// read and written under the record's own lock.
#pragma once

#include "uVCriticalSection.h"

#include <QString>

class TUser {
public:
    TUser();
    virtual ~TUser() = default;
    TUser(const TUser&) = delete;
    TUser& operator=(const TUser&) = delete;

    qint32 ID() const;
    void SetID(qint32 aID);
    QString Name() const;
    void SetName(const QString& aName);
    QString Pass() const;
    void SetPass(const QString& aPass);
    QString Phone() const;
    void SetPhone(const QString& aPhone);
    QString EMail() const;
    void SetEMail(const QString& aEMail);

    TVCriticalSection& CriticalSection() const { return fCriticalSection; }

private:
    qint32 fID = -1;
    QString fName;
    QString fPass;
    QString fPhone;
    QString fEMail;
    mutable TVCriticalSection fCriticalSection;
};
