// Reading sending accounts from a delimited text file: one account a line, "type, host, port,
// user name, password[, yes|no[, TLS keyword]]". A field may stand in single or double quotes (a
// doubled quote inside is one quote), so a password may hold the separator or a quote. Any bad
// line raises an error naming the line, and then nothing of the file is taken.
#pragma once

#include "uEmailAccount.h"
#include "uMessagingServices.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class TEmailAccounts;

// aLine split at every aSeparator (matched literally) outside quotes, each field trimmed and
// unquoted.
QStringList SplitAccountLine(const QString& aLine, const QString& aSeparator);

struct TEmailAccountsImportInput {
    QString Text;                             // the whole file
    QString Separator;                        // blanks already removed
    const TEmailAccounts* Existing = nullptr; // the user's accounts: a line repeating one is refused
    TMessagingServicesPtr Services;           // given to the new accounts
    std::function<void(int aRead, int aLines)> Progress; // after each line
};

// The accounts of the text, in line order; raises Exception on the first bad line.
std::vector<IEmailAccountPtr> ParseEmailAccounts(const TEmailAccountsImportInput& aInput);

// The system's list separator: ";" where the decimal separator is ",", else ",".
QString DefaultListSeparator();
