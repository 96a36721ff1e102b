// The child of the script download limit tests: runs one script, made the way the program makes its
// executors, with a memory budget in a process of its own, and writes how much its resident set grew
// meanwhile, then how the run ended ("output: " and what it wrote, or the executor's error, or
// "aborted") and, on a line of its own, what it wrote. Arguments: <system|client> <budget bytes>
// <data folder> <script>; "client" reads pages through a client of the caller's own. Its files may
// not grow past the largest page such a run may take and kFileSizeSlack: a read that goes on past
// its maximum ends the probe there (FileSizeLimit.h).
#include "FileSizeLimit.h"
#include "ResidentPeak.h"
#include "uScriptExtensions.h"
#include "uScriptLimits.h"

#include <QCoreApplication>
#include <cstdio>

namespace {

std::shared_ptr<TScriptServices> Services(bool aOwnClient) {
    auto services = std::make_shared<TScriptServices>();
    if (aOwnClient) {
        services->Download = [client = std::make_shared<TVHttpClient>(nullptr, false, false, 1, 60000)](
                                 const QString& aUrl, const TActiveFunction& aContinue, qint64 aMaxBytes) {
            TDownloadResult result;
            const TGetTextEnd end = client->GetText(aUrl, result.Text, aMaxBytes, aContinue);
            result.Read = end == gtRead;
            result.TooLarge = end == gtTooLarge;
            return result;
        };
    }
    return services;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 5) {
        std::fprintf(stderr,
                     "usage: script_download_probe <system|client> <budget bytes> <data folder> <script>\n");
        return 2;
    }
    const qint64 budget = arguments.at(2).toLongLong();
    // A script's page is at most a third of its budget, and never past the limit of a string.
    if (!EndAtFileSizeLimit(std::min(budget / 3, kScriptMaxStringLength) + kFileSizeSlack)) {
        std::fprintf(stderr, "script_download_probe: the file-size limit could not be set\n");
        return 2;
    }
    CapAddressSpace(rlim_t{4} << 30);
    SetDownloadDataFolder(arguments.at(3));
    const IScriptExecutorPtr executor =
        TQuorvaneScriptExtensionsExecutorFactory(Services(arguments.at(1) == QLatin1String("client")))
            .GetExecutor();
    std::dynamic_pointer_cast<TScriptExecutor>(executor)->SetMemoryBudget(budget);
    const TResidentGrowth growth;
    QString end;
    try {
        end = QStringLiteral("output: ") + executor->Execute(arguments.at(4));
    } catch (const ECouldNotExecuteScript& e) {
        end = e.Message();
    } catch (const EScriptAborted&) {
        end = QStringLiteral("aborted");
    }
    const QByteArray output =
        ProbeOutput(growth.Growth(), end + QLatin1Char('\n') + executor->GetScriptOutput());
    std::fwrite(output.constData(), 1, size_t(output.size()), stdout);
    return 0;
}
