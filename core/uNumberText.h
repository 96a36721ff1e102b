// Numbers in stored texts and reference files, independent of the user's locale: integers in
// decimal, floating-point numbers read with "." or "," as the separator and written in the general
// format with up to 15 significant digits and ".".
#pragma once

#include <QString>
#include <QStringView>

// A decimal 32-bit integer with an optional sign; nothing else around it.
bool TryStrToInt32(QStringView aText, qint32& aValue);

// A floating-point number whose separator is "." or ","; blanks around it are allowed. Infinite and
// not-a-number texts are refused.
bool TryStrToFloatEither(QStringView aText, double& aValue);

// The general format: fixed notation while the value has at most 15 digits before the separator and
// is at least 0.00001 in size, else scientific ("1.5E-7", "1E20"); 15 significant digits, trailing
// zeros dropped.
QString FloatToStrGeneral(double aValue);

// Rounds to the nearest integer, halves to even (2.5 gives 2, 3.5 gives 4). Raises when the result
// does not fit 32 bits.
qint32 RoundHalfEven32(double aValue);

// The messages of the failed conversions, shared by every reader of stored numbers.
QString InvalidIntegerMessage(const QString& aText);
QString InvalidFloatMessage(const QString& aText);
