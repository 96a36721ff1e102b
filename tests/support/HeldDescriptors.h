// Descriptors a test holds open as the program holds its own while it starts another program, and
// the list of descriptors the fake page-fetch helper (tests/support/helpers/fake_pagefetch.cpp)
// records for a start.
#pragma once

#include <QFile>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <arpa/inet.h>
#include <fcntl.h>
#include <iterator>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// The descriptor numbers of a list the helper made ("3 -> socket:[123]").
inline QStringList DescriptorNumbers(const QStringList& aDescriptors) {
    QStringList numbers;
    for (const QString& descriptor : aDescriptors) {
        numbers << descriptor.section(QLatin1Char(' '), 0, 0);
    }
    return numbers;
}

// Descriptors held as the program holds its own while it starts a helper: a live connection (both
// of its ends and the listening socket) and an open file, none of them close-on-exec, as libcurl
// opens its connections.
class THeldDescriptors {
public:
    explicit THeldDescriptors(const QString& aFileName) {
        fFds[0] = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (::bind(fFds[0], reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(fFds[0], 1) != 0 ||
            ::getsockname(fFds[0], reinterpret_cast<sockaddr*>(&address), &size) != 0) {
            return;
        }
        fFds[1] = ::socket(AF_INET, SOCK_STREAM, 0);
        if (::connect(fFds[1], reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            return;
        }
        fFds[2] = ::accept(fFds[0], nullptr, nullptr);
        fFds[3] = ::open(QFile::encodeName(aFileName).constData(), O_RDWR | O_CREAT, 0600);
    }
    ~THeldDescriptors() {
        for (const int fd : fFds) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    }
    THeldDescriptors(const THeldDescriptors&) = delete;
    THeldDescriptors& operator=(const THeldDescriptors&) = delete;

    // All of them open, and none close-on-exec.
    bool Held() const {
        return std::all_of(std::begin(fFds), std::end(fFds), [](int aFd) {
            const int flags = aFd >= 0 ? ::fcntl(aFd, F_GETFD) : -1;
            return flags >= 0 && (flags & FD_CLOEXEC) == 0;
        });
    }

private:
    int fFds[4] = {-1, -1, -1, -1};
};
