// A cap on the files a test's child process writes. A test that reads an endless or huge answer
// into a file does that read in a child whose files may not grow past a limit far above the
// maximum under test, so that a read that goes on past its maximum fails the test at that limit
// rather than filling the disk of whoever runs it. RLIMIT_FSIZE holds for a whole process, hence
// the child: the test runner's own files are not touched. A write past the limit raises SIGXFSZ and,
// when that is caught or ignored, fails with EFBIG.
#pragma once

#include <QByteArray>
#include <QString>
#include <algorithm>
#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <unistd.h>

// What a cap allows above the maximum under test: far above what a correct read writes past it,
// far below what would hurt the machine.
inline constexpr qint64 kFileSizeSlack = qint64{64} << 20;

// The exit code of a child ended at its cap (as a shell reports one ended by SIGXFSZ).
inline constexpr int kFileSizeLimitExitCode = 128 + SIGXFSZ;

// What a test reports when its child met the cap of aLimit bytes.
inline QString FileSizeLimitMessage(qint64 aLimit) {
    return QStringLiteral("a file reached the file-size limit of %1 bytes (RLIMIT_FSIZE): the read went "
                          "on past its maximum")
        .arg(aLimit);
}

// Caps every file this process writes at aLimit bytes; false when it could not.
inline bool SetFileSizeLimit(qint64 aLimit) {
    const rlimit cap{static_cast<rlim_t>(aLimit), static_cast<rlim_t>(aLimit)};
    return setrlimit(RLIMIT_FSIZE, &cap) == 0;
}

namespace filesizelimit_detail {

// Made before the cap is set: the handler may only write and end.
inline char gMessage[256] = {};
inline std::size_t gLength = 0;

inline void EndAtTheCap(int) {
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, gMessage, gLength);
    _exit(kFileSizeLimitExitCode);
}

} // namespace filesizelimit_detail

// Caps every file this process writes at aLimit bytes and ends the process at the first write past
// it, with kFileSizeLimitExitCode and FileSizeLimitMessage on its standard error: whatever wrote
// goes no further, whether or not it heeds the failed write. False when the cap could not be set.
inline bool EndAtFileSizeLimit(qint64 aLimit) {
    namespace detail = filesizelimit_detail;
    const QByteArray message = FileSizeLimitMessage(aLimit).toUtf8() + '\n';
    detail::gLength = std::min(static_cast<std::size_t>(message.size()), sizeof detail::gMessage);
    std::memcpy(detail::gMessage, message.constData(), detail::gLength);
    struct sigaction action {};
    action.sa_handler = &detail::EndAtTheCap;
    sigemptyset(&action.sa_mask);
    return sigaction(SIGXFSZ, &action, nullptr) == 0 && SetFileSizeLimit(aLimit);
}
