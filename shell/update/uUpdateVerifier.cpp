/*
 * Checks a downloaded file against a detached Ed25519 signature using libsodium. DecodeBytes
 * accepts the key and the signature either as raw bytes of the exact length or as Base64 text.
 * FileHash streams the file into an unkeyed BLAKE2b digest of crypto_generichash_BYTES_MAX bytes.
 * VerifyFile checks the key, then the signature, then the hash, and only then asks libsodium to
 * verify the signature against that hash. Every failure comes back as false, with a readable
 * reason in aWhy.
 */
#include "uUpdateVerifier.h"

#include <QFile>
#include <sodium.h>

namespace {
bool SodiumReady() {
    // The function-local static runs sodium_init once per process. It returns 0 on a first
    // success, 1 if libsodium is already set up, and -1 on failure, so both 0 and 1 count as
    // ready.
    static const int result = sodium_init();
    return result >= 0;
}

// Raw bytes of the given length, or the same as Base64 text (with blanks and line ends around it).
QByteArray DecodeBytes(const QByteArray& aData, qsizetype aLength) {
    // Input whose length already matches is taken as raw bytes. For example, a 44-character Base64
    // key does not match 32 and goes on to be decoded.
    if (aData.size() == aLength) {
        return aData;
    }
    const auto decoded =
        QByteArray::fromBase64Encoding(aData.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    // Input that does not decode, or decodes to any other length, gives an empty array. Callers
    // treat empty as "invalid".
    if (decoded && decoded.decoded.size() == aLength) {
        return decoded.decoded;
    }
    return {};
}
} // namespace

TUpdateVerifier::TUpdateVerifier(const QString& aPublicKeyBase64)
    : fPublicKey(DecodeBytes(aPublicKeyBase64.toLatin1(), crypto_sign_PUBLICKEYBYTES)) {}

QByteArray TUpdateVerifier::FileHash(const QString& aFileName, QString& aWhy) {
    if (!SodiumReady()) {
        aWhy = QStringLiteral("The signature library could not be started.");
        return {};
    }
    QFile file(aFileName);
    if (!file.open(QIODevice::ReadOnly)) {
        aWhy = QStringLiteral("The downloaded file could not be read: ") + file.errorString();
        return {};
    }
    crypto_generichash_state state;
    // The null key with length 0 makes this a plain, unkeyed hash. A tool that signs must hash the
    // same way, which is why FileHash is public.
    crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
    // The file is read in 64 KiB chunks, so a large installer is never held in memory whole.
    QByteArray chunk(64 * 1024, Qt::Uninitialized);
    for (;;) {
        const qint64 read = file.read(chunk.data(), chunk.size());
        if (read < 0) {
            aWhy = QStringLiteral("The downloaded file could not be read: ") + file.errorString();
            return {};
        }
        // A read of 0 bytes means end of file. An empty file still yields the hash of zero bytes.
        if (read == 0) {
            break;
        }
        crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(chunk.constData()),
                                  static_cast<unsigned long long>(read));
    }
    QByteArray hash(crypto_generichash_BYTES_MAX, Qt::Uninitialized);
    crypto_generichash_final(&state, reinterpret_cast<unsigned char*>(hash.data()),
                             crypto_generichash_BYTES_MAX);
    return hash;
}

bool TUpdateVerifier::VerifyFile(const QString& aFileName, const QByteArray& aSignature,
                                 QString& aWhy) const {
    if (fPublicKey.isEmpty()) {
        aWhy = QStringLiteral("No valid public key for update signatures is set (UpdateSigningPublicKey).");
        return false;
    }
    const QByteArray signature = DecodeBytes(aSignature, crypto_sign_BYTES);
    if (signature.isEmpty()) {
        aWhy = QStringLiteral("The signature of the download is missing or malformed.");
        return false;
    }
    // The signature covers this digest, not the raw file bytes. FileHash also runs SodiumReady, so
    // libsodium is initialised before the verify call below.
    const QByteArray hash = FileHash(aFileName, aWhy);
    if (hash.isEmpty()) {
        return false;
    }
    // crypto_sign_verify_detached returns 0 only when the signature matches both the key and the
    // message.
    if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.constData()),
                                    reinterpret_cast<const unsigned char*>(hash.constData()),
                                    static_cast<unsigned long long>(hash.size()),
                                    reinterpret_cast<const unsigned char*>(fPublicKey.constData())) != 0) {
        aWhy = QStringLiteral("The signature does not match the downloaded file.");
        return false;
    }
    return true;
}
