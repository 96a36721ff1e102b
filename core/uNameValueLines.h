// The "name=value lines" texts that several settings values hold (lines split and joined by
// SplitTextLines and JoinTextLines): a line's name ends at its first "=".
#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

// Name and value of one line; a line without "=" is all name and has no value.
std::pair<QString, std::optional<QString>> SplitNameValue(const QString& aLine);
// The value of the first line whose name equals aName ignoring case; nullopt when no line has it.
std::optional<QString> FindStoredValue(const QStringList& aLines, const QString& aName);
