/*
 * Runs an aiosmtpd server from the helper script smtp_peer.py under a peer process object, and
 * reads back what that script stored. Start finds the interpreter and picks a port. For the TLS
 * modes it also makes a fresh self-signed certificate in the process's folder. It then turns the
 * options into command-line flags. Deliveries and Sessions read the records folder passed with
 * --records: numbered .json records, each beside a .eml of the same stem, plus a sessions.log.
 * They see only what is in that folder when they are called. ParseMail runs a second helper script
 * on one .eml file and returns its JSON.
 */
#include "SmtpTestPeer.h"

#include "SpawnedProcess.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>

namespace {
// Named in the error when no python3 can import aiosmtpd, and handed to the peer process's Start
// along with the arguments.
const QString kPackage = QStringLiteral("python3-aiosmtpd");

// Builds the path by plain string joining onto the QV_TEST_HELPERS_DIR definition, so aName may
// hold subfolders; nothing checks that the file exists.
QString HelperScript(const QString& aName) {
    return QStringLiteral(QV_TEST_HELPERS_DIR) + QLatin1Char('/') + aName;
}

// Runs a program to its end; false with aError holding its output when it fails.
bool RunToEnd(const QString& aProgram, const QStringList& aArguments, QByteArray& aOutput, QString& aError) {
    // Only standard output lands in aOutput; the error output reaches aError only when the run
    // fails.
    return RunProgramToEnd(aProgram, aArguments, aOutput, aError);
}

// Maps the mode to the --tls value of smtp_peer.py. None breaks out of the switch to share the
// fallback return, which also catches any value outside the enumerators.
QString TlsArgument(TSmtpPeerOptions::TTls aTls) {
    switch (aTls) {
    case TSmtpPeerOptions::TTls::None:
        break;
    case TSmtpPeerOptions::TTls::StartTls:
        return QStringLiteral("starttls");
    case TSmtpPeerOptions::TTls::StartTlsRequired:
        return QStringLiteral("starttls-required");
    case TSmtpPeerOptions::TTls::Implicit:
        return QStringLiteral("implicit");
    }
    return QStringLiteral("none");
}
} // namespace

// The search happens once per process. The static is set on the first call by a lambda that tries
// /usr/bin/python3 first, then the python3 found on the path, and keeps the first one that exits 0
// on "import aiosmtpd". Later calls reuse that result; when it is empty, each call sets aError
// again.
QString TSmtpTestPeer::Python(QString& aError) {
    // The Debian package installs aiosmtpd for the system's python3, which need not be the first
    // python3 on the path.
    static const QString found = [] {
        QStringList candidates = {QStringLiteral("/usr/bin/python3"), FindProgram(QStringLiteral("python3"))};
        for (const QString& candidate : candidates) {
            QByteArray output;
            QString ignored;
            // An empty candidate (FindProgram found nothing) is skipped before anything runs; when
            // both candidates are the same path, that path is tried twice.
            if (!candidate.isEmpty() && QFile::exists(candidate) &&
                RunToEnd(candidate, {QStringLiteral("-c"), QStringLiteral("import aiosmtpd")}, output,
                         ignored)) {
                return candidate;
            }
        }
        return QString();
    }();
    if (found.isEmpty()) {
        aError = QStringLiteral("No python3 with aiosmtpd: install the Debian package ") + kPackage;
    }
    return found;
}

// Writes cert.pem and key.pem into aDir, replacing an earlier pair. The two paths are set in
// aCertificate and aKey even when openssl then fails.
bool TSmtpTestPeer::MakeCertificate(const QString& aDir, QString& aCertificate, QString& aKey,
                                    QString& aError) {
    const QString openssl = FindProgram(QStringLiteral("openssl"));
    if (openssl.isEmpty()) {
        aError = QStringLiteral("openssl is not installed: install the Debian package openssl");
        return false;
    }
    aCertificate = QDir(aDir).filePath(QStringLiteral("cert.pem"));
    aKey = QDir(aDir).filePath(QStringLiteral("key.pem"));
    QByteArray output;
    return RunToEnd(
        openssl,
        {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
         QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
         QStringLiteral("-keyout"), aKey, QStringLiteral("-out"), aCertificate, QStringLiteral("-days"),
         QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=localhost"),
         QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1,DNS:localhost")},
        output, aError);
}

bool TSmtpTestPeer::Start(const TSmtpPeerOptions& aOptions, QString& aError) {
    // Python has already set aError when it returns empty.
    const QString python = Python(aError);
    if (python.isEmpty()) {
        return false;
    }
    // A port from FreeLoopbackPort was free only when it was probed; the script binds it later.
    const quint16 port = aOptions.Port != 0 ? aOptions.Port : FreeLoopbackPort();
    QStringList arguments = {HelperScript(QStringLiteral("smtp_peer.py")),
                             QStringLiteral("--port"),
                             QString::number(port),
                             QStringLiteral("--records"),
                             RecordsDir(),
                             QStringLiteral("--tls"),
                             TlsArgument(aOptions.Tls)};
    if (aOptions.Tls != TSmtpPeerOptions::TTls::None) {
        QString key;
        // The certificate goes into the peer process's folder. fCertificate keeps its path for
        // CertificateFile, while the key path is needed only on the command line.
        if (!MakeCertificate(fProcess.Dir().path(), fCertificate, key, aError)) {
            return false;
        }
        arguments << QStringLiteral("--cert") << fCertificate << QStringLiteral("--key") << key;
    }
    if (!aOptions.User.isEmpty()) {
        // User and password are joined as user:password in one argument. An empty User adds no
        // --auth flag even when a password is set.
        arguments << QStringLiteral("--auth") << aOptions.User + QLatin1Char(':') + aOptions.Password
                  << QStringLiteral("--auth-mechanisms") << aOptions.AuthMechanisms.join(QLatin1Char(','));
    }
    // Zero or negative counts add no flag.
    if (aOptions.RefuseMessages > 0) {
        arguments << QStringLiteral("--refuse-messages") << QString::number(aOptions.RefuseMessages);
    }
    return fProcess.Start(python, kPackage, arguments, port, aError);
}

QString TSmtpTestPeer::RecordsDir() const {
    return fProcess.Dir().filePath(QStringLiteral("records"));
}

std::vector<TSmtpDelivery> TSmtpTestPeer::Deliveries() const {
    std::vector<std::pair<int, TSmtpDelivery>> numbered;
    const QDir dir(RecordsDir());
    for (const QString& name : dir.entryList({QStringLiteral("*.json")}, QDir::Files)) {
        QFile meta(dir.filePath(name));
        // An unreadable record is skipped. A record that is not valid JSON gives an empty object,
        // so its fields stay empty but it is still listed.
        if (!meta.open(QIODevice::ReadOnly)) {
            continue;
        }
        const QJsonObject record = QJsonDocument::fromJson(meta.readAll()).object();
        TSmtpDelivery delivery;
        delivery.MailFrom = record.value(QStringLiteral("mail_from")).toString();
        for (const QJsonValue& rcpt : record.value(QStringLiteral("rcpt_tos")).toArray()) {
            delivery.RcptTos << rcpt.toString();
        }
        delivery.Peer = record.value(QStringLiteral("peer")).toString();
        delivery.Tls = record.value(QStringLiteral("tls")).toString();
        delivery.Login = record.value(QStringLiteral("login")).toString();
        // A stem that is not a number converts to 0 and sorts first.
        const QString stem = name.chopped(5);
        delivery.EmlPath = dir.filePath(stem + QStringLiteral(".eml"));
        QFile eml(delivery.EmlPath);
        // A missing .eml leaves Raw empty, while EmlPath still names it.
        if (eml.open(QIODevice::ReadOnly)) {
            delivery.Raw = eml.readAll();
        }
        numbered.emplace_back(stem.toInt(), delivery);
    }
    // std::sort is not stable, so records with the same number end up in no set order.
    std::sort(numbered.begin(), numbered.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<TSmtpDelivery> result;
    for (auto& entry : numbered) {
        result.push_back(std::move(entry.second));
    }
    return result;
}

// Each newline in sessions.log counts as one session. A last line without a newline is not
// counted, and a missing log gives 0.
int TSmtpTestPeer::Sessions() const {
    QFile log(QDir(RecordsDir()).filePath(QStringLiteral("sessions.log")));
    if (!log.open(QIODevice::ReadOnly)) {
        return 0;
    }
    return static_cast<int>(log.readAll().count('\n'));
}

// Returns the object that parse_mail.py prints on standard output. A top level that is valid JSON
// but not an object yields an empty object with aError left unset.
QJsonObject TSmtpTestPeer::ParseMail(const QString& aEmlPath, QString& aError) {
    const QString python = Python(aError);
    if (python.isEmpty()) {
        return {};
    }
    QByteArray output;
    if (!RunToEnd(python, {HelperScript(QStringLiteral("parse_mail.py")), aEmlPath}, output, aError)) {
        return {};
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(output, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        aError = QStringLiteral("parse_mail.py gave no JSON: ") + parseError.errorString();
        return {};
    }
    return document.object();
}
