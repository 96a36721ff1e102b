/*
 * Overrides every stream-based Get and every Post overload of the HTTP client interface so each
 * raises Exception("Not implemented") before touching its arguments, leaving the text Get to a
 * derived class.
 */
#include "uTextOnlyHttpClient.h"

namespace {
// Marked [[noreturn]] because it always leaves by throwing; all six overrides share it and raise
// one message.
[[noreturn]] void NotImplemented() {
    throw Exception(QStringLiteral("Not implemented"));
}
} // namespace

void TTextOnlyHttpClient::Get(const QString&, QIODevice&, const TOnProgressEvent&, const TActiveFunction&) {
    NotImplemented();
}

void TTextOnlyHttpClient::Get(const QString&, QIODevice&) {
    NotImplemented();
}

void TTextOnlyHttpClient::Post(const QString&, const TMultiPartFormDataStream&, const QString&, QIODevice&,
                               const TOnProgressEvent&, const TActiveFunction&) {
    NotImplemented();
}

void TTextOnlyHttpClient::Post(const QString&, const QStringList&, QIODevice&, const TOnProgressEvent&,
                               const TActiveFunction&) {
    NotImplemented();
}

void TTextOnlyHttpClient::Post(const QString&, const QStringList&, QIODevice&) {
    NotImplemented();
}

void TTextOnlyHttpClient::Post(const QString&, const QStringList&, QString&, const TOnProgressEvent&,
                               const TActiveFunction&) {
    NotImplemented();
}
