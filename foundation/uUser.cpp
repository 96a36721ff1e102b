/*
 * Gives each TUser field a getter and setter that hold fCriticalSection only for that single read
 * or write. Fields read one after another may come from different updates. The lock is recursive,
 * so a caller can hold CriticalSection() across several calls to read a consistent set.
 */
#include "uUser.h"

// The lock's name gets "-" and a program-wide number appended.
TUser::TUser()
    : fCriticalSection(QStringLiteral("TUser.fCriticalSection")) {}

qint32 TUser::ID() const {
    const TVLock lock(fCriticalSection);
    // Stays -1 until SetID is called.
    return fID;
}
void TUser::SetID(qint32 aID) {
    const TVLock lock(fCriticalSection);
    fID = aID;
}
QString TUser::Name() const {
    const TVLock lock(fCriticalSection);
    return fName;
}
void TUser::SetName(const QString& aName) {
    const TVLock lock(fCriticalSection);
    fName = aName;
}
QString TUser::Pass() const {
    const TVLock lock(fCriticalSection);
    return fPass;
}
void TUser::SetPass(const QString& aPass) {
    const TVLock lock(fCriticalSection);
    fPass = aPass;
}
QString TUser::Phone() const {
    const TVLock lock(fCriticalSection);
    return fPhone;
}
void TUser::SetPhone(const QString& aPhone) {
    const TVLock lock(fCriticalSection);
    fPhone = aPhone;
}
QString TUser::EMail() const {
    const TVLock lock(fCriticalSection);
    return fEMail;
}
void TUser::SetEMail(const QString& aEMail) {
    const TVLock lock(fCriticalSection);
    fEMail = aEMail;
}
