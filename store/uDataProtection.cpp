/*
 * Encrypts and decrypts stored secrets with libsodium's secret box, under one random key per user
 * kept in a key file in the user's config folder. ProtectString creates the key file when it is
 * missing. UnprotectString only reads it and hands back any value it cannot open unchanged. The
 * key is read once and cached in gKey under gKeyMutex, keyed by the path it came from; the cache
 * is read again when that path changes. Copies of the key and of the plaintext buffers are wiped
 * with sodium_memzero once they are used.
 */
#include "uDataProtection.h"

#include "uExceptions.h"
#include "uLogger.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using TKey = std::array<unsigned char, crypto_secretbox_KEYBYTES>;

void InitSodium() {
    // The static makes sodium_init run once per process. It returns a negative value only on
    // failure, and that result is kept, so every later call raises again.
    static const int result = sodium_init();
    if (result < 0) {
        throw Exception(QStringLiteral("The cryptography library could not be initialised."));
    }
}

QString ErrnoText(int aError) {
    return QString::fromLocal8Bit(std::strerror(aError));
}

// Closes a POSIX descriptor when it leaves scope.
class TFd {
public:
    explicit TFd(int aFd)
        : fFd(aFd) {}
    ~TFd() {
        if (fFd >= 0) {
            ::close(fFd);
        }
    }
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
    int Get() const { return fFd; }

private:
    int fFd;
};

// Reads the key file. Returns nothing when it does not exist; raises when it exists but cannot serve.
std::optional<TKey> ReadKeyFile(const QString& aPath) {
    const QByteArray path = QFile::encodeName(aPath);
    // O_NOFOLLOW makes open fail when the key path is a symbolic link. Only ENOENT means "no key
    // yet"; every other error is raised.
    const TFd fd(::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.Get() < 0) {
        const int error = errno;
        if (error == ENOENT) {
            return std::nullopt;
        }
        throw Exception(
            QStringLiteral("Could not open the key file \"%1\": %2").arg(aPath, ErrnoText(error)));
    }
    struct stat info {};
    // The key is accepted only from a regular file owned by the effective user.
    if (::fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) {
        throw Exception(
            QStringLiteral("The key file \"%1\" is not a regular file of the current user.").arg(aPath));
    }
    // The key is this user's alone, whatever a copy or an editor left behind.
    if ((info.st_mode & 0077) != 0) {
        ::fchmod(fd.Get(), S_IRUSR | S_IWUSR);
    }
    TKey key{};
    std::size_t got = 0;
    // Reads until the key is full, retrying on EINTR; end of file or an error stops the loop
    // early, leaving got short.
    while (got < key.size()) {
        const ssize_t n = ::read(fd.Get(), key.data() + got, key.size() - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    unsigned char extra = 0;
    // The file must hold exactly the key size. A short file fails on got, and a longer one fails
    // because the extra read returns a byte instead of 0 at end of file.
    if (got != key.size() || ::read(fd.Get(), &extra, 1) != 0) {
        sodium_memzero(key.data(), key.size());
        throw Exception(QStringLiteral("The key file \"%1\" is damaged.").arg(aPath));
    }
    return key;
}

bool WriteAll(int aFd, const unsigned char* aData, std::size_t aSize) {
    std::size_t done = 0;
    while (done < aSize) {
        const ssize_t n = ::write(aFd, aData + done, aSize - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Writes a new random key. The file appears under its name only when complete, and a key that
// another process made first is kept: both processes of the program must share one key.
void CreateKeyFile(const QString& aPath) {
    const QFileInfo info(aPath);
    if (!QDir().mkpath(info.absolutePath())) {
        throw Exception(QStringLiteral("Could not create the folder \"%1\".").arg(info.absolutePath()));
    }
    TKey key{};
    randombytes_buf(key.data(), key.size());

    const QByteArray finalPath = QFile::encodeName(aPath);
    // The process id and a random number make the temporary name distinct per attempt, so
    // processes creating the key at the same time do not share a temporary file.
    QByteArray tempPath = finalPath + ".tmp-" + QByteArray::number(static_cast<qint64>(::getpid())) + '-' +
                          QByteArray::number(randombytes_random());
    {
        // O_EXCL refuses an existing file, and mode 0600 is set at creation so the key is never
        // readable by others, even briefly.
        const TFd fd(::open(tempPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                            S_IRUSR | S_IWUSR));
        if (fd.Get() < 0) {
            const int error = errno;
            sodium_memzero(key.data(), key.size());
            throw Exception(
                QStringLiteral("Could not create the key file \"%1\": %2").arg(aPath, ErrnoText(error)));
        }
        ::fchmod(fd.Get(), S_IRUSR | S_IWUSR);
        // fsync puts the key on disk before it is linked under its final name, so the final name
        // never shows a partial key.
        const bool written = WriteAll(fd.Get(), key.data(), key.size()) && ::fsync(fd.Get()) == 0;
        sodium_memzero(key.data(), key.size());
        if (!written) {
            const int error = errno;
            ::unlink(tempPath.constData());
            throw Exception(
                QStringLiteral("Could not write the key file \"%1\": %2").arg(aPath, ErrnoText(error)));
        }
    }
    // link, unlike rename, never replaces an existing name. When another process linked its key
    // first, link fails with EEXIST, that key is kept, and this one is dropped with its temporary
    // name.
    const int linked = ::link(tempPath.constData(), finalPath.constData());
    const int error = errno;
    ::unlink(tempPath.constData());
    if (linked != 0 && error != EEXIST) {
        throw Exception(
            QStringLiteral("Could not create the key file \"%1\": %2").arg(aPath, ErrnoText(error)));
    }
}

std::mutex gKeyMutex;
QString gKeyPath;
std::optional<TKey> gKey;

// The current user's key; created when aCreate and none exists yet. Nothing when none exists.
std::optional<TKey> GetKey(bool aCreate) {
    const QString path = DataProtectionKeyPath();
    const std::lock_guard lock(gKeyMutex);
    // The cached key is used only when it came from the same path. A changed config location makes
    // the key be read again.
    if (gKey && gKeyPath == path) {
        return gKey;
    }
    std::optional<TKey> key = ReadKeyFile(path);
    if (!key && aCreate) {
        CreateKeyFile(path);
        // The file is read back rather than using the key just generated, because CreateKeyFile
        // may have kept another process's key.
        key = ReadKeyFile(path);
        if (!key) {
            throw Exception(QStringLiteral("The key file \"%1\" vanished after it was created.").arg(path));
        }
    }
    // Only a found key is cached, so a missing key is looked up again on the next call.
    if (key) {
        gKeyPath = path;
        gKey = key;
    }
    return key;
}

} // namespace

QString DataProtectionKeyPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/TolvexSolutions/quorvane.key");
}

QString ProtectString(const QString& aPlain) {
    if (aPlain.isEmpty()) {
        return QString();
    }
    InitSodium();
    // GetKey(true) either returns a key or raises, so the dereference always has a value.
    TKey key = *GetKey(true);
    QByteArray plain = aPlain.toUtf8();
    // Layout: nonce, then MAC, then ciphertext. For 5 UTF-8 bytes that is 24 + 16 + 5 = 45 bytes,
    // which becomes 60 Base64 characters after the prefix. The nonce is random for each call, so
    // the same text protects differently each time.
    QByteArray box(static_cast<qsizetype>(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) +
                       plain.size(),
                   Qt::Uninitialized);
    auto* out = reinterpret_cast<unsigned char*>(box.data());
    randombytes_buf(out, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(out + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(plain.constData()),
                          static_cast<unsigned long long>(plain.size()), out, key.data());
    sodium_memzero(plain.data(), static_cast<std::size_t>(plain.size()));
    sodium_memzero(key.data(), key.size());
    return kProtectedPrefix + QString::fromLatin1(box.toBase64());
}

QString UnprotectString(const QString& aText) {
    if (!aText.startsWith(kProtectedPrefix)) {
        return aText;
    }
    const auto decoded = QByteArray::fromBase64Encoding(aText.mid(kProtectedPrefix.size()).toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    constexpr qsizetype kOverhead = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
    // Invalid Base64, or fewer bytes than nonce plus MAC, cannot be a box made by ProtectString,
    // so the text is returned as stored.
    if (!decoded || decoded.decoded.size() < kOverhead) {
        return aText;
    }
    std::optional<TKey> key;
    try {
        InitSodium();
        // Called with false, so reading a value never creates a key; a missing key leads to the
        // warning below.
        key = GetKey(false);
    } catch (const Exception& e) {
        Logger().Warning(e.Message());
    }
    if (!key) {
        Logger().Warning(QStringLiteral("A protected value could not be read without this user's key; "
                                        "it is used as it is."));
        return aText;
    }
    const auto* in = reinterpret_cast<const unsigned char*>(decoded.decoded.constData());
    QByteArray plain(decoded.decoded.size() - kOverhead, Qt::Uninitialized);
    // The ciphertext length passed in is everything after the nonce, MAC included. The call fails
    // when the MAC does not match this key or the data was changed.
    const int opened = crypto_secretbox_open_easy(
        reinterpret_cast<unsigned char*>(plain.data()), in + crypto_secretbox_NONCEBYTES,
        static_cast<unsigned long long>(decoded.decoded.size()) - crypto_secretbox_NONCEBYTES, in,
        key->data());
    sodium_memzero(key->data(), key->size());
    if (opened != 0) {
        Logger().Warning(QStringLiteral("A protected value does not open with this user's key; "
                                        "it is used as it is."));
        return aText;
    }
    QString result = QString::fromUtf8(plain);
    sodium_memzero(plain.data(), static_cast<std::size_t>(plain.size()));
    return result;
}
