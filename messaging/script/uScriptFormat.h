// Numbers as scripts write and read them, with Delphi's rules and one fixed notation for every
// machine: "." separates decimals, "," thousands. FloatToStr's general form, FormatFloat's masks,
// RoundTo's banker's rounding, StrToInt/StrToFloat and Format's "%" specifiers.
#pragma once

#include "uScriptLimits.h"
#include "uScriptVariant.h"

#include <QString>
#include <functional>
#include <vector>

// The general form with up to 15 significant digits ("0.1", "1E20", "1.5E-7", "NAN", "INF").
QString ScriptFloatToStr(double aValue);
// Delphi's FormatFloat: "0", "#", ".", ",", "E+"/"E-"/"e+"/"e-", quoted literals and up to three
// sections ("positive;negative;zero"). Halves round away from zero on the 15-digit decimal form of
// the value. An empty mask gives the general form.
QString ScriptFormatFloat(const QString& aFormat, double aValue);
// The value rounded to the power of ten aDigit (-2 gives hundredths, 3 thousands) with halves
// going to the even neighbour, decided on the 15-digit decimal form ("1.235" and "1.245" both
// give 1.24 at -2).
double ScriptRoundTo(double aValue, int aDigit);
// Delphi's Round: halves to even.
qint64 ScriptRound(double aValue);

// Blanks may lead; an optional sign, then decimal digits, or "$"/"0x" and hexadecimal digits.
bool ScriptTryStrToInt64(const QString& aText, qint64& aValue);
// Blanks may surround; an optional sign, digits with an optional ".", an optional exponent.
bool ScriptTryStrToFloat(const QString& aText, double& aValue);
// The same, raising EConvertError "'x' is not a valid integer value" / "... floating point value".
qint64 ScriptStrToInt(const QString& aText); // within Integer's range
qint64 ScriptStrToInt64(const QString& aText);
double ScriptStrToFloat(const QString& aText);

// Delphi's Format: "%[index:][-][width][.precision]type" with the types d, u, x, e, f, g, n, m and
// s, "*" for a width or precision taken from the arguments, and "%%". Bad specifiers and missing
// arguments raise EConvertError. aCheckLength is asked before the text grows to a length (a run's
// CheckStringLength, with its budget); by default only the limit of one string holds.
QString ScriptFormat(const QString& aFormat, const std::vector<TVariant>& aArgs,
                     const std::function<void(qint64)>& aCheckLength = ScriptCheckStringLength);
