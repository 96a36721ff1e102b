// The child of the download limit tests: reads one page with a maximum in a process of its own and
// writes how much its resident set grew meanwhile, then how the read ended:
// "read <0|1>, too large <0|1>, text <characters>, file <0|1>" (whether the system download's file
// is there afterwards). Arguments: <client|system> <url> <maximum bytes> <data folder>; a data
// folder that cannot be written makes the system download read in memory. Its files may not grow
// past the maximum and kFileSizeSlack: a read that goes on past its maximum ends the probe there
// (FileSizeLimit.h).
#include "FileSizeLimit.h"
#include "ResidentPeak.h"
#include "uDownload.h"

#include <QCoreApplication>
#include <QDir>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 5) {
        std::fprintf(stderr, "usage: download_probe <client|system> <url> <maximum bytes> <data folder>\n");
        return 2;
    }
    const qint64 maxBytes = arguments.at(3).toLongLong();
    if (!EndAtFileSizeLimit(maxBytes + kFileSizeSlack)) {
        std::fprintf(stderr, "download_probe: the file-size limit could not be set\n");
        return 2;
    }
    CapAddressSpace(rlim_t{4} << 30);
    SetDownloadDataFolder(arguments.at(4));
    const auto client = arguments.at(1) == QLatin1String("client")
                            ? std::make_shared<TVHttpClient>(nullptr, false, false, 1, 15000)
                            : nullptr;
    const TResidentGrowth growth;
    const TDownloadResult result = DownloadPage(arguments.at(2), client, {}, maxBytes);
    const QString outcome = QStringLiteral("read %1, too large %2, text %3, file %4")
                                .arg(int(result.Read))
                                .arg(int(result.TooLarge))
                                .arg(result.Text.size())
                                .arg(int(QDir(arguments.at(4)).exists(kOsDownloadFileName)));
    const QByteArray output = ProbeOutput(growth.Growth(), outcome);
    std::fwrite(output.constData(), 1, size_t(output.size()), stdout);
    return 0;
}
