// A library the one-copy lock tests preload (LD_PRELOAD) into their child programs, so that the
// programs' lock calls behave as on another kind of file system, as the variable QV_LOCK_RULE says:
// - "network": as on a network disk's client, flock is carried out as a POSIX lock of the whole file
//   owned by the open file (here an open-file-description lock): the other lock calls see it, and an
//   exclusive one needs a descriptor open for writing (else EBADF), a shared one a descriptor open
//   for reading;
// - "none": as on a file system that keeps no locks, flock and every lock command of fcntl fail with
//   ENOLCK.
// Any other value leaves the calls alone. qv_lock_rule() tells a program which rule it runs under.
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>

namespace {

enum class TRule { Local, Network, None };

TRule Rule() {
    static const TRule rule = [] {
        const char* value = std::getenv("QV_LOCK_RULE");
        if (value != nullptr && std::strcmp(value, "network") == 0) {
            return TRule::Network;
        }
        if (value != nullptr && std::strcmp(value, "none") == 0) {
            return TRule::None;
        }
        return TRule::Local;
    }();
    return rule;
}

using TFcntl = int (*)(int, int, ...);
using TFlock = int (*)(int, int);

// The C library's own function of that name.
template <typename T> T Next(const char* aName) {
    return reinterpret_cast<T>(::dlsym(RTLD_NEXT, aName));
}

bool IsLockCommand(int aCommand) {
    return aCommand == F_GETLK || aCommand == F_SETLK || aCommand == F_SETLKW || aCommand == F_OFD_GETLK ||
           aCommand == F_OFD_SETLK || aCommand == F_OFD_SETLKW;
}

int Fcntl(TFcntl aNext, int aFd, int aCommand, void* aArgument) {
    if (aNext == nullptr) {
        errno = ENOSYS;
        return -1;
    }
    if (Rule() == TRule::None && IsLockCommand(aCommand)) {
        errno = ENOLCK;
        return -1;
    }
    return aNext(aFd, aCommand, aArgument);
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) const char* qv_lock_rule() {
    switch (Rule()) {
    case TRule::Network:
        return "network";
    case TRule::None:
        return "none";
    case TRule::Local:
        break;
    }
    return "local";
}

// The argument is read as a pointer, as the C library's own fcntl reads it: an int passed in its
// place arrives whole.
__attribute__((visibility("default"))) int fcntl(int aFd, int aCommand, ...) {
    static const TFcntl next = Next<TFcntl>("fcntl");
    va_list arguments;
    va_start(arguments, aCommand);
    void* argument = va_arg(arguments, void*);
    va_end(arguments);
    return Fcntl(next, aFd, aCommand, argument);
}

__attribute__((visibility("default"))) int fcntl64(int aFd, int aCommand, ...) {
    static const TFcntl next = Next<TFcntl>("fcntl64");
    va_list arguments;
    va_start(arguments, aCommand);
    void* argument = va_arg(arguments, void*);
    va_end(arguments);
    return Fcntl(next, aFd, aCommand, argument);
}

__attribute__((visibility("default"))) int flock(int aFd, int aOperation) {
    switch (Rule()) {
    case TRule::None:
        errno = ENOLCK;
        return -1;
    case TRule::Network: {
        static const TFcntl next = Next<TFcntl>("fcntl");
        struct flock lock = {};
        lock.l_whence = SEEK_SET;
        if ((aOperation & LOCK_UN) != 0) {
            lock.l_type = F_UNLCK;
        } else {
            lock.l_type = (aOperation & LOCK_EX) != 0 ? F_WRLCK : F_RDLCK;
        }
        const int command = (aOperation & LOCK_NB) != 0 ? F_OFD_SETLK : F_OFD_SETLKW;
        // EAGAIN, the answer for a lock held elsewhere, is flock's EWOULDBLOCK.
        return next == nullptr ? (errno = ENOSYS, -1) : next(aFd, command, &lock);
    }
    case TRule::Local:
        break;
    }
    static const TFlock next = Next<TFlock>("flock");
    return next == nullptr ? (errno = ENOSYS, -1) : next(aFd, aOperation);
}
}
