// Checks a downloaded installer before anything starts it: a detached Ed25519 signature over the
// file's BLAKE2b-512 hash, made with the maker's key, whose public half is a setting (Base64).
// Any doubt (no key, a malformed key or signature, a read error) counts as "does not verify".
#pragma once

#include <QByteArray>
#include <QString>

class TUpdateVerifier {
public:
    // aPublicKeyBase64: the 32-byte public key, Base64.
    explicit TUpdateVerifier(const QString& aPublicKeyBase64);

    // aSignature: the 64 signature bytes, raw or as Base64 text. On false aWhy says why.
    bool VerifyFile(const QString& aFileName, const QByteArray& aSignature, QString& aWhy) const;

    // The hash the signature covers (for tools and tests that sign).
    static QByteArray FileHash(const QString& aFileName, QString& aWhy);

private:
    QByteArray fPublicKey;
};
