// The HTTP client interface that the helper's client implements, and the error of a failed page load.
// (Stands in until the foundation's own declaration is shared with the helpers.)
#pragma once

#include "uExceptions.h"

#include <QIODevice>
#include <QString>
#include <QStringList>
#include <functional>

using TOnProgressEvent = std::function<void(const void* aSender, double aProgress)>;
using TActiveFunction = std::function<bool()>;

// Adds nothing to Exception but its own type, so a catch can tell a failed page load apart from
// other errors; it takes Exception's constructors unchanged.
class TUrlGetException : public Exception {
public:
    using Exception::Exception;
};

// Seven pure virtual operations: three Get and four Post overloads. The QIODevice forms write the
// response into a stream and the QString forms return it as text; the forms without onProgress and
// aActiveFunction take neither.
class IVHTTPCLient {
public:
    // Virtual, so deleting an implementation through an interface pointer runs the
    // implementation's own destructor.
    virtual ~IVHTTPCLient() = default;
    virtual void Get(const QString& aURL, QIODevice& aStream, const TOnProgressEvent& onProgress,
                     const TActiveFunction& aActiveFunction) = 0;
    virtual void Get(const QString& aURL, QIODevice& aStream) = 0;
    // The text form, the one TCefHttpClient overrides.
    virtual void Get(const QString& aURL, QString& aStr, const TOnProgressEvent& onProgress,
                     const TActiveFunction& aActiveFunction) = 0;
    // Posts a raw body read from aParams and sent with aContentType; the other Post forms take the
    // parameters as a string list.
    virtual void Post(const QString& aURL, QIODevice& aParams, const QString& aContentType,
                      QIODevice& aStream, const TOnProgressEvent& onProgress,
                      const TActiveFunction& aActiveFunction) = 0;
    virtual void Post(const QString& aURL, const QStringList& aParams, QIODevice& aStream,
                      const TOnProgressEvent& onProgress, const TActiveFunction& aActiveFunction) = 0;
    virtual void Post(const QString& aURL, const QStringList& aParams, QIODevice& aStream) = 0;
    virtual void Post(const QString& aURL, const QStringList& aParams, QString& aStr,
                      const TOnProgressEvent& onProgress, const TActiveFunction& aActiveFunction) = 0;
};
