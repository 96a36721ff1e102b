// Numbers in stored texts and reference files, independent of the user's locale: strict decimal
// integers, floating-point numbers read with "." or "," as the separator, rounding halves to even.
#pragma once

#include <QString>
#include <QStringView>

// A decimal 32-bit integer with an optional sign; nothing else around it.
bool TryStrToInt32(QStringView aText, qint32& aValue);

// A floating-point number whose separator is "." or ",", with an optional sign and exponent and
// blanks around it, answering whether it could be read; infinite and not-a-number texts are refused.
bool TryStrToFloatEither(QStringView aText, double& aValue);

// Rounds to the nearest integer, halves to even (2.5 gives 2, 3.5 gives 4). Raises when the result
// does not fit 32 bits.
qint32 RoundHalfEven32(double aValue);

// The messages of the failed conversions, shared by every reader of stored numbers.
QString InvalidIntegerMessage(const QString& aText);
QString InvalidFloatMessage(const QString& aText);
