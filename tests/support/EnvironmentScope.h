// An environment variable set for a scope, for tests that start programs reading it.
#pragma once

#include <QByteArray>
#include <QtGlobal>

// Sets an environment variable for the scope, putting back what it was.
class TEnvironmentScope {
public:
    TEnvironmentScope(const char* aName, const QByteArray& aValue)
        : fName(aName)
        , fWasSet(qEnvironmentVariableIsSet(aName))
        , fOld(qgetenv(aName)) {
        qputenv(aName, aValue);
    }
    ~TEnvironmentScope() {
        if (fWasSet) {
            qputenv(fName, fOld);
        } else {
            qunsetenv(fName);
        }
    }
    TEnvironmentScope(const TEnvironmentScope&) = delete;
    TEnvironmentScope& operator=(const TEnvironmentScope&) = delete;

private:
    const char* fName;
    bool fWasSet;
    QByteArray fOld;
};
