// Numbers as scripts write and read them, with Delphi's rules and one fixed notation for every
// machine: "." separates decimals, "," thousands. FloatToStr's general form, FormatFloat's masks,
// RoundTo's banker's rounding, StrToInt/StrToFloat and Format's "%" specifiers.
#pragma once

#include "uScriptLimits.h"
#include "uScriptVariant.h"

#include <QString>
#include <vector>

class TScriptRun;

// The routines that take a run (nullptr outside one) report their work to it as they go and build
// their texts within its budget (see uScriptText.h).

// The general form with up to 15 significant digits ("0.1", "1E20", "1.5E-7", "NAN", "INF").
QString ScriptFloatToStr(double aValue);
// Delphi's FormatFloat: "0", "#", ".", ",", "E+"/"E-"/"e+"/"e-", quoted literals and up to three
// sections ("positive;negative;zero"). Halves round away from zero on the 15-digit decimal form of
// the value. An empty mask gives the general form.
QString ScriptFormatFloat(const QString& aFormat, double aValue, TScriptRun* aRun = nullptr);
// The value rounded to the power of ten aDigit (-2 gives hundredths, 3 thousands) with halves
// going to the even neighbour, decided on the 15-digit decimal form ("1.235" and "1.245" both
// give 1.24 at -2).
double ScriptRoundTo(double aValue, int aDigit);
// Delphi's Round: halves to even.
qint64 ScriptRound(double aValue);

// Blanks may lead; an optional sign, then decimal digits, or "$"/"0x" and hexadecimal digits.
bool ScriptTryStrToInt64(const QString& aText, qint64& aValue, TScriptRun* aRun = nullptr);
// Blanks may surround; an optional sign, digits with an optional ".", an optional exponent.
bool ScriptTryStrToFloat(const QString& aText, double& aValue, TScriptRun* aRun = nullptr);
// The same, raising EConvertError "'x' is not a valid integer value" / "... floating point value".
qint64 ScriptStrToInt(const QString& aText, TScriptRun* aRun = nullptr); // within Integer's range
qint64 ScriptStrToInt64(const QString& aText, TScriptRun* aRun = nullptr);
double ScriptStrToFloat(const QString& aText, TScriptRun* aRun = nullptr);
// Raises EConvertError with aMessage's "%1" replaced by aText (within the run's budget).
[[noreturn]] void ScriptConvertError(const QString& aMessage, const QString& aText, TScriptRun* aRun);

// Delphi's Format: "%[index:][-][width][.precision]type" with the types d, u, x, e, f, g, n, m and
// s, "*" for a width or precision taken from the arguments, and "%%". Bad specifiers and missing
// arguments raise EConvertError. The text grows within the run's budget (without a run, within the
// limit of one string).
QString ScriptFormat(const QString& aFormat, const std::vector<TVariant>& aArgs, TScriptRun* aRun = nullptr);
