// Base of the clients that can only load a page as text (the page-fetch helper clients): every
// other operation of the interface raises "Not implemented" at once, sending nothing.
#pragma once

#include "uVHttpClient.h"

class TTextOnlyHttpClient : public IVHTTPCLient {
public:
    using IVHTTPCLient::Get; // the text Get stays for the derived client to give
    void Get(const QString& aURL, QIODevice& aStream, const TOnProgressEvent& onProgress,
             const TActiveFunction& aActiveFunction) override;
    void Get(const QString& aURL, QIODevice& aStream) override;
    void Post(const QString& aURL, const TMultiPartFormDataStream& aParams, const QString& aContentType,
              QIODevice& aStream, const TOnProgressEvent& onProgress,
              const TActiveFunction& aActiveFunction) override;
    void Post(const QString& aURL, const QStringList& aParams, QIODevice& aStream,
              const TOnProgressEvent& onProgress, const TActiveFunction& aActiveFunction) override;
    void Post(const QString& aURL, const QStringList& aParams, QIODevice& aStream) override;
    void Post(const QString& aURL, const QStringList& aParams, QString& aStr,
              const TOnProgressEvent& onProgress, const TActiveFunction& aActiveFunction) override;
};
