#include "uScriptLibrary.h"

#include "uScriptErrors.h"
#include "uScriptFormat.h"
#include "uScriptLimits.h"
#include "uScriptRuntime.h"
#include "uShutdown.h"
#include "uTextUtils.h"

#include <QCollator>
#include <QLocale>
#include <cmath>

namespace {

struct TStandardLibrary {
    std::shared_ptr<TScriptEnvironment> Environment;
    TScriptStandardClasses Classes;
};

const TStandardLibrary& Library() {
    static const TStandardLibrary library = [] {
        TStandardLibrary result;
        result.Environment = std::make_shared<TScriptEnvironment>(nullptr);
        TScriptEnvironment& env = *result.Environment;
        env.AddConstant(QStringLiteral("True"), TVariant(true));
        env.AddConstant(QStringLiteral("False"), TVariant(false));
        env.AddConstant(QStringLiteral("MaxInt"), TVariant(qint64(2147483647)));
        env.AddConstant(QStringLiteral("MaxLongInt"), TVariant(qint64(2147483647)));
        result.Classes = ScriptAddClasses(env);
        ScriptAddStringRoutines(env);
        ScriptAddNumberRoutines(env);
        ScriptAddVariantRoutines(env);
        ScriptAddDateRoutines(env);
        ScriptAddExceptionRoutines(env);
        return result;
    }();
    return library;
}

QString AsciiUpper(const QString& aText) {
    QString result = aText;
    for (QChar& c : result) {
        if (c.unicode() >= 'a' && c.unicode() <= 'z') {
            c = QChar(char16_t(c.unicode() - 32));
        }
    }
    return result;
}

QString AsciiLower(const QString& aText) {
    QString result = aText;
    for (QChar& c : result) {
        if (c.unicode() >= 'A' && c.unicode() <= 'Z') {
            c = QChar(char16_t(c.unicode() + 32));
        }
    }
    return result;
}

QString TrimLeftControls(const QString& aText) {
    qsizetype i = 0;
    while (i < aText.size() && aText.at(i).unicode() <= ' ') {
        ++i;
    }
    return aText.mid(i);
}

QString TrimRightControls(const QString& aText) {
    qsizetype i = aText.size();
    while (i > 0 && aText.at(i - 1).unicode() <= ' ') {
        --i;
    }
    return aText.left(i);
}

int CollatedCompare(const QString& aLeft, const QString& aRight, Qt::CaseSensitivity aCase) {
    QCollator collator(QLocale(QLocale::English, QLocale::UnitedStates));
    collator.setCaseSensitivity(aCase);
    return collator.compare(aLeft, aRight);
}

int Sign(int aValue) {
    return aValue < 0 ? -1 : (aValue > 0 ? 1 : 0);
}

[[noreturn]] void InvalidOp() {
    ScriptRaise(QStringLiteral("EInvalidOp"), QStringLiteral("Invalid floating point operation"));
}

} // namespace

std::shared_ptr<const TScriptEnvironment> ScriptStandardLibrary() {
    return Library().Environment;
}

const TScriptStandardClasses& ScriptStandardClasses() {
    return Library().Classes;
}

void ScriptAddStringRoutines(TScriptEnvironment& aEnv) {
    using A = const TScriptArgs&;
    using R = TScriptRun&;
    aEnv.AddTypes(QStringLiteral("TReplaceFlags = set of (rfReplaceAll, rfIgnoreCase);"));
    aEnv.AddRoutine(QStringLiteral("function Pos(const SubStr, S: string): Integer;"), [](R, A a) {
        return a.String(0).isEmpty() ? TVariant(0) : TVariant(qint64(a.String(1).indexOf(a.String(0)) + 1));
    });
    aEnv.AddRoutine(QStringLiteral("function AnsiPos(const SubStr, S: string): Integer;"), [](R, A a) {
        return a.String(0).isEmpty() ? TVariant(0) : TVariant(qint64(a.String(1).indexOf(a.String(0)) + 1));
    });
    aEnv.AddRoutine(QStringLiteral("function PosEx(const SubStr, S: string; Offset: Integer = 1): Integer;"),
                    [](R, A a) {
                        const qint64 offset = a.Integer(2);
                        if (a.String(0).isEmpty() || offset < 1 || offset > a.String(1).size()) {
                            return TVariant(0);
                        }
                        return TVariant(qint64(a.String(1).indexOf(a.String(0), offset - 1) + 1));
                    });
    // Routines that make a changed copy of their text ask the run for room for it first.
    aEnv.AddRoutine(QStringLiteral("function UpperCase(const S: string): string;"), [](R aRun, A a) {
        aRun.CheckStringLength(a.String(0).size());
        return TVariant(AsciiUpper(a.String(0)));
    });
    aEnv.AddRoutine(QStringLiteral("function LowerCase(const S: string): string;"), [](R aRun, A a) {
        aRun.CheckStringLength(a.String(0).size());
        return TVariant(AsciiLower(a.String(0)));
    });
    aEnv.AddRoutine(QStringLiteral("function AnsiUpperCase(const S: string): string;"), [](R aRun, A a) {
        // Some letters grow when upper-cased ("ß" is "SS").
        aRun.CheckStringLength(2 * qint64(a.String(0).size()));
        return TVariant(a.String(0).toUpper());
    });
    aEnv.AddRoutine(QStringLiteral("function AnsiLowerCase(const S: string): string;"), [](R aRun, A a) {
        aRun.CheckStringLength(2 * qint64(a.String(0).size()));
        return TVariant(a.String(0).toLower());
    });
    aEnv.AddRoutine(QStringLiteral("function UpCase(C: Char): Char;"),
                    [](R, A a) { return TVariant(AsciiUpper(a.String(0))); });
    aEnv.AddRoutine(QStringLiteral("function Trim(const S: string): string;"), [](R aRun, A a) {
        aRun.CheckStringLength(a.String(0).size());
        return TVariant(TrimControls(a.String(0)));
    });
    aEnv.AddRoutine(QStringLiteral("function TrimLeft(const S: string): string;"), [](R aRun, A a) {
        aRun.CheckStringLength(a.String(0).size());
        return TVariant(TrimLeftControls(a.String(0)));
    });
    aEnv.AddRoutine(QStringLiteral("function TrimRight(const S: string): string;"), [](R aRun, A a) {
        aRun.CheckStringLength(a.String(0).size());
        return TVariant(TrimRightControls(a.String(0)));
    });
    aEnv.AddRoutine(
        QStringLiteral(
            "function StringReplace(const S, OldPattern, NewPattern: string; Flags: TReplaceFlags): string;"),
        [](R aRun, A a) {
            const TScriptSetBits& flags = a[3].RawSet();
            const bool all = flags.test(0);
            const Qt::CaseSensitivity cs = flags.test(1) ? Qt::CaseInsensitive : Qt::CaseSensitive;
            QString text = a.String(0);
            const QString& pattern = a.String(1);
            if (pattern.isEmpty()) {
                return TVariant(text);
            }
            if (all) {
                // Each match may grow the text: count them first when that could pass the limit.
                const qint64 growth = qint64(a.String(2).size()) - qint64(pattern.size());
                if (growth > 0 && text.size() + text.size() / pattern.size() * growth > kScriptLongString) {
                    qint64 matches = 0;
                    for (qsizetype at = text.indexOf(pattern, 0, cs); at >= 0;
                         at = text.indexOf(pattern, at + pattern.size(), cs)) {
                        ++matches;
                    }
                    aRun.CheckStringLength(text.size() + matches * growth);
                }
                return TVariant(text.replace(pattern, a.String(2), cs));
            }
            const qsizetype at = text.indexOf(pattern, 0, cs);
            if (at >= 0) {
                aRun.CheckStringLength(text.size() - pattern.size() + a.String(2).size());
                text.replace(at, pattern.size(), a.String(2));
            }
            return TVariant(text);
        });
    aEnv.AddRoutine(QStringLiteral("function StringOfChar(C: Char; Count: Integer): string;"),
                    [](R aRun, A a) {
                        const qint64 count = std::max<qint64>(0, a.Integer(1));
                        aRun.CheckStringLength(count);
                        return TVariant(QString(count, a.Char(0)));
                    });
    aEnv.AddRoutine(QStringLiteral("function DupeString(const AText: string; ACount: Integer): string;"),
                    [](R aRun, A a) {
                        const qint64 count = std::max<qint64>(0, a.Integer(1));
                        const qint64 size = a.String(0).size();
                        // The product cannot overflow: a count past the limit alone is too long.
                        aRun.CheckStringLength(
                            size == 0 ? 0 : std::min(count, kScriptMaxStringLength + 1) * size);
                        return TVariant(a.String(0).repeated(count));
                    });
    aEnv.AddRoutine(QStringLiteral("function ReverseString(const AText: string): string;"), [](R aRun, A a) {
        aRun.CheckStringLength(a.String(0).size());
        QString text = a.String(0);
        std::reverse(text.begin(), text.end());
        return TVariant(text);
    });
    aEnv.AddRoutine(QStringLiteral("function LeftStr(const AText: string; const ACount: Integer): string;"),
                    [](R aRun, A a) {
                        const qint64 count = std::clamp<qint64>(a.Integer(1), 0, a.String(0).size());
                        aRun.CheckStringLength(count);
                        return TVariant(a.String(0).left(count));
                    });
    aEnv.AddRoutine(QStringLiteral("function RightStr(const AText: string; const ACount: Integer): string;"),
                    [](R aRun, A a) {
                        const qint64 count = std::clamp<qint64>(a.Integer(1), 0, a.String(0).size());
                        aRun.CheckStringLength(count);
                        return TVariant(a.String(0).right(count));
                    });
    aEnv.AddRoutine(QStringLiteral("function ContainsText(const AText, ASubText: string): Boolean;"),
                    [](R, A a) { return TVariant(a.String(0).contains(a.String(1), Qt::CaseInsensitive)); });
    aEnv.AddRoutine(
        QStringLiteral("function StartsText(const ASubText, AText: string): Boolean;"),
        [](R, A a) { return TVariant(a.String(1).startsWith(a.String(0), Qt::CaseInsensitive)); });
    aEnv.AddRoutine(QStringLiteral("function EndsText(const ASubText, AText: string): Boolean;"),
                    [](R, A a) { return TVariant(a.String(1).endsWith(a.String(0), Qt::CaseInsensitive)); });
    aEnv.AddRoutine(QStringLiteral("function CompareStr(const S1, S2: string): Integer;"),
                    [](R, A a) { return TVariant(Sign(a.String(0).compare(a.String(1)))); });
    aEnv.AddRoutine(QStringLiteral("function CompareText(const S1, S2: string): Integer;"), [](R, A a) {
        return TVariant(Sign(AsciiUpper(a.String(0)).compare(AsciiUpper(a.String(1)))));
    });
    aEnv.AddRoutine(QStringLiteral("function SameText(const S1, S2: string): Boolean;"),
                    [](R, A a) { return TVariant(AsciiUpper(a.String(0)) == AsciiUpper(a.String(1))); });
    aEnv.AddRoutine(QStringLiteral("function AnsiCompareStr(const S1, S2: string): Integer;"), [](R, A a) {
        return TVariant(Sign(CollatedCompare(a.String(0), a.String(1), Qt::CaseSensitive)));
    });
    aEnv.AddRoutine(QStringLiteral("function AnsiCompareText(const S1, S2: string): Integer;"), [](R, A a) {
        return TVariant(Sign(CollatedCompare(a.String(0), a.String(1), Qt::CaseInsensitive)));
    });
    aEnv.AddRoutine(QStringLiteral("function AnsiSameText(const S1, S2: string): Boolean;"), [](R, A a) {
        return TVariant(a.String(0).compare(a.String(1), Qt::CaseInsensitive) == 0);
    });
    aEnv.AddRoutine(QStringLiteral("function QuotedStr(const S: string): string;"), [](R aRun, A a) {
        QString text = a.String(0);
        aRun.CheckStringLength(text.size() + text.count(QLatin1Char('\'')) + 2);
        return TVariant(QLatin1Char('\'') + text.replace(QLatin1Char('\''), QStringLiteral("''")) +
                        QLatin1Char('\''));
    });
    aEnv.AddRoutine(QStringLiteral("function IntToStr(Value: Int64): string;"),
                    [](R, A a) { return TVariant(QString::number(a.Integer(0))); });
    aEnv.AddRoutine(
        QStringLiteral("function IntToHex(Value: Int64; Digits: Integer): string;"), [](R aRun, A a) {
            const qint64 value = a.Integer(0);
            QString digits = value < 0 && value >= -2147483648LL ? QString::number(quint32(value), 16)
                                                                 : QString::number(quint64(value), 16);
            digits = digits.toUpper();
            if (a.Integer(1) > digits.size()) {
                aRun.CheckStringLength(a.Integer(1));
                digits.prepend(QString(a.Integer(1) - digits.size(), QLatin1Char('0')));
            }
            return TVariant(digits);
        });
    aEnv.AddRoutine(QStringLiteral("function StrToInt(const S: string): Integer;"),
                    [](R, A a) { return TVariant(ScriptStrToInt(a.String(0))); });
    aEnv.AddRoutine(QStringLiteral("function StrToInt64(const S: string): Int64;"),
                    [](R, A a) { return TVariant(ScriptStrToInt64(a.String(0))); });
    aEnv.AddRoutine(QStringLiteral("function StrToIntDef(const S: string; Default: Integer): Integer;"),
                    [](R, A a) {
                        qint64 value = 0;
                        const bool ok = ScriptTryStrToInt64(a.String(0), value) && value >= -2147483648LL &&
                                        value <= 2147483647LL;
                        return TVariant(ok ? value : a.Integer(1));
                    });
    aEnv.AddRoutine(QStringLiteral("function StrToInt64Def(const S: string; Default: Int64): Int64;"),
                    [](R, A a) {
                        qint64 value = 0;
                        return TVariant(ScriptTryStrToInt64(a.String(0), value) ? value : a.Integer(1));
                    });
    aEnv.AddRoutine(QStringLiteral("function FloatToStr(Value: Extended): string;"),
                    [](R, A a) { return TVariant(ScriptFloatToStr(a.Double(0))); });
    aEnv.AddRoutine(QStringLiteral("function StrToFloat(const S: string): Extended;"),
                    [](R, A a) { return TVariant(ScriptStrToFloat(a.String(0))); });
    aEnv.AddRoutine(
        QStringLiteral("function StrToFloatDef(const S: string; const Default: Extended): Extended;"),
        [](R, A a) {
            double value = 0;
            return TVariant(ScriptTryStrToFloat(a.String(0), value) ? value : a.Double(1));
        });
    aEnv.AddRoutine(QStringLiteral("function FormatFloat(const Format: string; Value: Extended): string;"),
                    [](R aRun, A a) {
                        // The mask's placeholders and literals, and a number's digits beside them.
                        aRun.CheckStringLength(a.String(0).size() + 64);
                        return TVariant(ScriptFormatFloat(a.String(0), a.Double(1)));
                    });
    aEnv.AddRoutine(
        QStringLiteral("function Format(const Format: string; const Args: array of const): string;"),
        [](R aRun, A a) {
            return TVariant(ScriptFormat(a.String(0), a.Array(1),
                                         [&aRun](qint64 aLength) { aRun.CheckStringLength(aLength); }));
        });
    aEnv.AddRoutine(QStringLiteral("function BoolToStr(B: Boolean; UseBoolStrs: Boolean = False): string;"),
                    [](R, A a) {
                        if (a.Boolean(1)) {
                            return TVariant(a.Boolean(0) ? QStringLiteral("True") : QStringLiteral("False"));
                        }
                        return TVariant(a.Boolean(0) ? QStringLiteral("-1") : QStringLiteral("0"));
                    });
    aEnv.AddRoutine(QStringLiteral("function StrToBool(const S: string): Boolean;"), [](R, A a) {
        const QString text = a.String(0).trimmed();
        if (text.compare(QStringLiteral("True"), Qt::CaseInsensitive) == 0) {
            return TVariant(true);
        }
        if (text.compare(QStringLiteral("False"), Qt::CaseInsensitive) == 0) {
            return TVariant(false);
        }
        double number = 0;
        if (!ScriptTryStrToFloat(text, number)) {
            ScriptRaise(QStringLiteral("EConvertError"),
                        QStringLiteral("'%1' is not a valid boolean value").arg(text));
        }
        return TVariant(number != 0);
    });
    aEnv.AddRoutine(QStringLiteral("function ExtractFileName(const FileName: string): string;"),
                    [](R aRun, A a) {
                        aRun.CheckStringLength(a.String(0).size());
                        const qsizetype slash = std::max(a.String(0).lastIndexOf(QLatin1Char('/')),
                                                         a.String(0).lastIndexOf(QLatin1Char('\\')));
                        return TVariant(a.String(0).mid(slash + 1));
                    });
    aEnv.AddRoutine(QStringLiteral("function ExtractFileExt(const FileName: string): string;"),
                    [](R aRun, A a) {
                        aRun.CheckStringLength(a.String(0).size());
                        const QString& name = a.String(0);
                        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
                        const qsizetype slash =
                            std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
                        return TVariant(dot > slash ? name.mid(dot) : QString());
                    });
}

void ScriptAddNumberRoutines(TScriptEnvironment& aEnv) {
    using A = const TScriptArgs&;
    using R = TScriptRun&;
    aEnv.AddTypes(QStringLiteral("TRoundToEXRangeExtended = ShortInt;"));
    aEnv.AddRoutine(QStringLiteral("function Round(X: Extended): Int64;"),
                    [](R, A a) { return TVariant(ScriptRound(a.Double(0))); });
    aEnv.AddRoutine(QStringLiteral("function Trunc(X: Extended): Int64;"), [](R, A a) {
        const double value = std::trunc(a.Double(0));
        if (!(value >= -9.2233720368547758e18 && value < 9.2233720368547758e18)) {
            InvalidOp();
        }
        return TVariant(qint64(value));
    });
    aEnv.AddRoutine(QStringLiteral("function Int(X: Extended): Extended;"),
                    [](R, A a) { return TVariant(std::trunc(a.Double(0))); });
    aEnv.AddRoutine(QStringLiteral("function Frac(X: Extended): Extended;"),
                    [](R, A a) { return TVariant(a.Double(0) - std::trunc(a.Double(0))); });
    aEnv.AddRoutine(QStringLiteral("function Ceil(const X: Extended): Integer;"),
                    [](R, A a) { return TVariant(ScriptRound(std::ceil(a.Double(0)))); });
    aEnv.AddRoutine(QStringLiteral("function Floor(const X: Extended): Integer;"),
                    [](R, A a) { return TVariant(ScriptRound(std::floor(a.Double(0)))); });
    aEnv.AddRoutine(QStringLiteral("function Sqrt(X: Extended): Extended;"), [](R, A a) {
        if (a.Double(0) < 0) {
            InvalidOp();
        }
        return TVariant(std::sqrt(a.Double(0)));
    });
    aEnv.AddRoutine(QStringLiteral("function Exp(X: Extended): Extended;"),
                    [](R, A a) { return TVariant(std::exp(a.Double(0))); });
    aEnv.AddRoutine(QStringLiteral("function Ln(X: Extended): Extended;"), [](R, A a) {
        if (a.Double(0) <= 0) {
            InvalidOp();
        }
        return TVariant(std::log(a.Double(0)));
    });
    aEnv.AddRoutine(QStringLiteral("function Log10(const X: Extended): Extended;"), [](R, A a) {
        if (a.Double(0) <= 0) {
            InvalidOp();
        }
        return TVariant(std::log10(a.Double(0)));
    });
    aEnv.AddRoutine(QStringLiteral("function Power(const Base, Exponent: Extended): Extended;"),
                    [](R, A a) { return TVariant(std::pow(a.Double(0), a.Double(1))); });
    aEnv.AddRoutine(QStringLiteral("function Sin(X: Extended): Extended;"),
                    [](R, A a) { return TVariant(std::sin(a.Double(0))); });
    aEnv.AddRoutine(QStringLiteral("function Cos(X: Extended): Extended;"),
                    [](R, A a) { return TVariant(std::cos(a.Double(0))); });
    aEnv.AddRoutine(QStringLiteral("function ArcTan(X: Extended): Extended;"),
                    [](R, A a) { return TVariant(std::atan(a.Double(0))); });
    aEnv.AddRoutine(QStringLiteral("function Pi: Extended;"), [](R, A) { return TVariant(M_PI); });
    aEnv.AddRoutine(
        QStringLiteral(
            "function RoundTo(const AValue: Extended; const ADigit: TRoundToEXRangeExtended): Extended;"),
        [](R, A a) { return TVariant(ScriptRoundTo(a.Double(0), int(a.Integer(1)))); });
}

void ScriptAddVariantRoutines(TScriptEnvironment& aEnv) {
    using A = const TScriptArgs&;
    using R = TScriptRun&;
    aEnv.AddConstant(QStringLiteral("varEmpty"), TVariant(qint64(0)));
    aEnv.AddConstant(QStringLiteral("varNull"), TVariant(qint64(1)));
    aEnv.AddConstant(QStringLiteral("varInteger"), TVariant(qint64(3)));
    aEnv.AddConstant(QStringLiteral("varDouble"), TVariant(qint64(5)));
    aEnv.AddConstant(QStringLiteral("varBoolean"), TVariant(qint64(11)));
    aEnv.AddConstant(QStringLiteral("varInt64"), TVariant(qint64(0x14)));
    aEnv.AddConstant(QStringLiteral("varString"), TVariant(qint64(0x100)));
    aEnv.AddConstant(QStringLiteral("varUString"), TVariant(qint64(0x102)));
    aEnv.AddRoutine(QStringLiteral("function Null: Variant;"), [](R, A) { return TVariant::MakeNull(); });
    aEnv.AddRoutine(QStringLiteral("function Unassigned: Variant;"), [](R, A) { return TVariant(); });
    aEnv.AddRoutine(QStringLiteral("function VarIsNull(const V: Variant): Boolean;"),
                    [](R, A a) { return TVariant(a[0].IsNull()); });
    aEnv.AddRoutine(QStringLiteral("function VarIsEmpty(const V: Variant): Boolean;"),
                    [](R, A a) { return TVariant(a[0].IsEmpty()); });
    aEnv.AddRoutine(QStringLiteral("function VarIsClear(const V: Variant): Boolean;"),
                    [](R, A a) { return TVariant(a[0].IsEmpty()); });
    aEnv.AddRoutine(QStringLiteral("function VarIsStr(const V: Variant): Boolean;"),
                    [](R, A a) { return TVariant(a[0].IsString()); });
    aEnv.AddRoutine(QStringLiteral("function VarIsNumeric(const V: Variant): Boolean;"),
                    [](R, A a) { return TVariant(a[0].IsNumber() || a[0].Kind() == TVarKind::Boolean); });
    aEnv.AddRoutine(QStringLiteral("function VarType(const V: Variant): Integer;"), [](R, A a) {
        switch (a[0].Kind()) {
        case TVarKind::Empty:
            return TVariant(qint64(0));
        case TVarKind::Null:
            return TVariant(qint64(1));
        case TVarKind::Boolean:
            return TVariant(qint64(11));
        case TVarKind::Integer:
            return TVariant(qint64(a[0].TypeName() == QStringLiteral("Integer") ? 3 : 0x14));
        case TVarKind::Double:
            return TVariant(qint64(5));
        default:
            return TVariant(qint64(0x102));
        }
    });
    aEnv.AddRoutine(QStringLiteral("function VarToStr(const V: Variant): string;"),
                    [](R, A a) { return TVariant(a[0].IsNull() ? QString() : a[0].ToString()); });
    aEnv.AddRoutine(
        QStringLiteral("function VarToStrDef(const V: Variant; const ADefault: string): string;"),
        [](R, A a) { return TVariant(a[0].IsNull() || a[0].IsEmpty() ? a.String(1) : a[0].ToString()); });
}

void ScriptAddExceptionRoutines(TScriptEnvironment& aEnv) {
    using A = const TScriptArgs&;
    using R = TScriptRun&;
    aEnv.AddTypes(QStringLiteral(
        "TIFException = (ErNoError, erCannotImport, erInvalidType, ErInternalError, erInvalidHeader, "
        "erInvalidOpcode, "
        "erInvalidOpcodeParameter, erNoMainProc, erOutOfGlobalVarsRange, erOutOfProcRange, ErOutOfRange, "
        "erOutOfStackRange, ErTypeMismatch, erUnexpectedEof, erVersionError, ErDivideByZero, ErMathError, "
        "erCouldNotCallProc, erOutofRecordRange, erOutOfMemory, erException, erNullPointerException, "
        "erNullVariantError, erInterfaceNotSupported, erCustomError);"));
    const TScriptType* codes = aEnv.FindType(QStringLiteral("TIFException"));
    const auto code = [codes](const QString& aName) { return qint64(codes->EnumNames.indexOf(aName)); };
    aEnv.AddRoutine(QStringLiteral("procedure RaiseException(Ex: TIFException; const Msg: string);"),
                    [](R, A a) -> TVariant { ScriptRaise(a.String(1)); });
    aEnv.AddRoutine(QStringLiteral("function ExceptionType: TIFException;"), [code](R aRun, A) {
        const auto& handled = aRun.HandledExceptions();
        if (handled.empty()) {
            return TVariant(code(QStringLiteral("ErNoError")));
        }
        const QString& cls = handled.back().ClassName();
        if (cls == QStringLiteral("Exception")) {
            return TVariant(code(QStringLiteral("erCustomError")));
        }
        if (cls == QStringLiteral("EDivByZero") || cls == QStringLiteral("EZeroDivide")) {
            return TVariant(code(QStringLiteral("ErDivideByZero")));
        }
        if (cls == QStringLiteral("ERangeError") || cls == QStringLiteral("EStringListError")) {
            return TVariant(code(QStringLiteral("ErOutOfRange")));
        }
        if (cls == QStringLiteral("EVariantTypeCastError") || cls == QStringLiteral("EConvertError") ||
            cls == QStringLiteral("EInvalidCast")) {
            return TVariant(code(QStringLiteral("ErTypeMismatch")));
        }
        if (cls == QStringLiteral("EAccessViolation")) {
            return TVariant(code(QStringLiteral("erNullPointerException")));
        }
        if (cls == QStringLiteral("EInvalidOp")) {
            return TVariant(code(QStringLiteral("ErMathError")));
        }
        return TVariant(code(QStringLiteral("erException")));
    });
    aEnv.AddRoutine(QStringLiteral("function ExceptionParam: string;"), [](R aRun, A) {
        const auto& handled = aRun.HandledExceptions();
        return TVariant(handled.empty() ? QString() : handled.back().Message());
    });
    aEnv.AddRoutine(
        QStringLiteral("function ExceptionToString(Ex: TIFException; const Param: string): string;"),
        [](R, A a) { return TVariant(a.String(1)); });
    aEnv.AddRoutine(QStringLiteral("procedure RaiseLastException;"), [](R aRun, A) -> TVariant {
        auto& handled = aRun.HandledExceptions();
        if (handled.empty()) {
            ScriptRaise(QStringLiteral("Re-raising an exception is only allowed in an exception handler"));
        }
        throw EScriptError(handled.back());
    });
    aEnv.AddRoutine(QStringLiteral("function GetTickCount: Cardinal;"),
                    [](R, A) { return TVariant(qint64(MonotonicMs() & 0xFFFFFFFF)); });
}
