// How much a process's resident set grows while it does one thing: the tests that bound a
// download's memory run it in a probe program of its own (support/helpers), which measures itself
// so and writes the growth on its first line of output, its result after it.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <sys/resource.h>

// What a sanitizer build adds to the growth: freed blocks stay resident in its quarantine, and
// every block has its shadow.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr qint64 kSanitizerResidentSlack = qint64{64} << 20;
#else
inline constexpr qint64 kSanitizerResidentSlack = 0;
#endif

// A field of /proc/self/status in bytes ("VmHWM", "VmRSS"); -1 when it cannot be read.
inline qint64 ProcessStatusBytes(const char* aField) {
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly)) {
        return -1;
    }
    const QByteArray prefix = QByteArray(aField) + ':';
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith(prefix)) {
            return line.mid(prefix.size()).trimmed().split(' ').front().toLongLong() * 1024;
        }
    }
    return -1;
}

// Measures the growth of the resident set from its making to Growth(): the peak is started afresh.
class TResidentGrowth {
public:
    TResidentGrowth()
        : fReset(ResetPeak())
        , fBase(ProcessStatusBytes("VmRSS")) {}
    // Bytes; -1 when it could not be measured.
    qint64 Growth() const {
        const qint64 peak = ProcessStatusBytes("VmHWM");
        return fReset && fBase >= 0 && peak >= 0 ? peak - fBase : -1;
    }

private:
    static bool ResetPeak() {
        QFile file(QStringLiteral("/proc/self/clear_refs"));
        return file.open(QIODevice::WriteOnly) && file.write("5") == 1;
    }

    bool fReset;
    qint64 fBase;
};

// Caps the address space of this process at aBytes, so a fault that would take all memory fails in
// the probe rather than on the machine (not in a sanitizer build, whose shadow needs more than any
// cap).
inline void CapAddressSpace(rlim_t aBytes) {
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    const rlimit cap{aBytes, aBytes};
    setrlimit(RLIMIT_AS, &cap);
#else
    (void)aBytes;
#endif
}

// A probe's output: the growth on its first line, its result after it.
struct TProbeOutput {
    qint64 Growth = -1;
    QString Result;
};
inline TProbeOutput ParseProbeOutput(const QByteArray& aOutput) {
    const qsizetype split = aOutput.indexOf('\n');
    if (split < 0) {
        return {-1, QString::fromUtf8(aOutput)};
    }
    return {aOutput.left(split).toLongLong(), QString::fromUtf8(aOutput.mid(split + 1))};
}
inline QByteArray ProbeOutput(qint64 aGrowth, const QString& aResult) {
    return QByteArray::number(aGrowth) + '\n' + aResult.toUtf8();
}
