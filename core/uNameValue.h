// Lines of the form name=value, as string lists of options, display substitutes and extra
// properties hold them.
#pragma once

#include <QString>
#include <QStringList>

// The text before the first "=", empty when the line has none.
QString LineName(const QString& aLine);
// The text after the first "=", empty when the line has none.
QString LineValue(const QString& aLine);
// The first line whose name equals aName ignoring case, or -1.
qsizetype IndexOfLineName(const QStringList& aLines, const QString& aName);
