/*
 * Converts stored 32-bit colour values to and from their names, their text form and QColor, and
 * converts the stored font to and from QFont. Names and palette roles come from one table that is
 * searched front to back, and the first matching entry wins. TColorSettings keeps the results font
 * and three colours behind its critical section, and each getter and setter takes that lock.
 * LoadFromText parses the whole text first and then locks once to assign all four values;
 * SaveToText writes the name=value lines that LoadFromText reads back.
 */
#include "uColorSettings.h"

#include "uNameValueList.h"
#include "uTextUtils.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPalette>
#include <QSettings>
#include <array>
#include <climits>

namespace {

// Plain colours leave Role at NoRole; only system entries are given a palette role.
struct TColorName {
    TColor Value;
    const char* Name;
    // For system colours: the palette role that stands for the desktop colour.
    QPalette::ColorRole Role = QPalette::NoRole;
};

// Example: System(10) gives 0xFF00000A.
constexpr TColor System(quint32 aIndex) {
    return kSystemColorFlag | aIndex;
}

// The named colours of the stored format, in the order names are looked up.
const std::array<TColorName, 52> kColorNames{{
    {clBlack, "clBlack"},
    {0x000080, "clMaroon"},
    {0x008000, "clGreen"},
    {0x008080, "clOlive"},
    {0x800000, "clNavy"},
    {0x800080, "clPurple"},
    {0x808000, "clTeal"},
    {0x808080, "clGray"},
    {0xC0C0C0, "clSilver"},
    {0x0000FF, "clRed"},
    {0x00FF00, "clLime"},
    {0x00FFFF, "clYellow"},
    {0xFF0000, "clBlue"},
    {0xFF00FF, "clFuchsia"},
    {0xFFFF00, "clAqua"},
    {clWhite, "clWhite"},
    {0xC0DCC0, "clMoneyGreen"},
    {clSkyBlue, "clSkyBlue"},
    {0xF0FBFF, "clCream"},
    {0xA4A0A0, "clMedGray"},
    {System(10), "clActiveBorder", QPalette::Mid},
    {System(2), "clActiveCaption", QPalette::Highlight},
    {System(12), "clAppWorkSpace", QPalette::Window},
    {System(1), "clBackground", QPalette::Window},
    {System(15), "clBtnFace", QPalette::Button},
    {System(20), "clBtnHighlight", QPalette::Light},
    {System(16), "clBtnShadow", QPalette::Dark},
    {System(18), "clBtnText", QPalette::ButtonText},
    {System(9), "clCaptionText", QPalette::HighlightedText},
    {System(17), "clGrayText", QPalette::PlaceholderText},
    {System(13), "clHighlight", QPalette::Highlight},
    {System(14), "clHighlightText", QPalette::HighlightedText},
    {System(11), "clInactiveBorder", QPalette::Midlight},
    {System(3), "clInactiveCaption", QPalette::Mid},
    {System(19), "clInactiveCaptionText", QPalette::WindowText},
    {System(4), "clMenu", QPalette::Window},
    {System(7), "clMenuText", QPalette::WindowText},
    {System(0), "clScrollBar", QPalette::Button},
    {System(21), "cl3DDkShadow", QPalette::Shadow},
    {System(22), "cl3DLight", QPalette::Midlight},
    {System(24), "clInfoBk", QPalette::ToolTipBase},
    {System(23), "clInfoText", QPalette::ToolTipText},
    {clWindow, "clWindow", QPalette::Base},
    {System(6), "clWindowFrame", QPalette::Shadow},
    {clWindowText, "clWindowText", QPalette::Text},
    {System(26), "clHotLight", QPalette::Link},
    {System(27), "clGradientActiveCaption", QPalette::Highlight},
    {System(28), "clGradientInactiveCaption", QPalette::Mid},
    {System(29), "clMenuHighlight", QPalette::Highlight},
    {System(30), "clMenuBar", QPalette::Window},
    {clNone, "clNone"},
    {clDefault, "clDefault"},
}};

// All eight high bits must be set, so clNone (0x1FFFFFFF) and clDefault (0x20000000) are not
// system colours, while clWindow is.
bool IsSystemColor(TColor aColor) {
    return (aColor & kSystemColorFlag) == kSystemColorFlag;
}

// A light theme's colour for a role, when no GUI application gives a palette.
QColor FallbackRoleColor(QPalette::ColorRole aRole) {
    // Roles not listed, Base among them, fall back to white.
    switch (aRole) {
    case QPalette::Text:
    case QPalette::WindowText:
    case QPalette::ButtonText:
    case QPalette::ToolTipText:
        return QColor(Qt::black);
    case QPalette::Highlight:
        return QColor(0x30, 0x8C, 0xC6);
    case QPalette::Link:
        return QColor(Qt::blue);
    case QPalette::Button:
    case QPalette::Window:
    case QPalette::Midlight:
        return QColor(0xEF, 0xEF, 0xEF);
    case QPalette::Mid:
    case QPalette::PlaceholderText:
        return QColor(Qt::gray);
    case QPalette::Dark:
    case QPalette::Shadow:
        return QColor(Qt::darkGray);
    case QPalette::ToolTipBase:
        return QColor(0xFF, 0xFF, 0xDC);
    default:
        return QColor(Qt::white);
    }
}

// Accepts "$" hex, "0x" hex in any case, or decimal, all after trimming. Examples: "$1F", "0x1f"
// and "31" each give 31. Empty or malformed text gives nullopt.
std::optional<qint64> ReadInteger(const QString& aText) {
    const QString text = aText.trimmed();
    bool ok = false;
    qint64 value = 0;
    if (text.startsWith(QLatin1Char('$'))) {
        value = text.mid(1).toLongLong(&ok, 16);
    } else if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        value = text.mid(2).toLongLong(&ok, 16);
    } else {
        value = text.toLongLong(&ok, 10);
    }
    if (!ok) {
        return std::nullopt;
    }
    return value;
}

// Any 32-bit pattern is a colour value; "$FF000008" and -16777208 are the same one.
std::optional<TColor> ReadColorNumber(const QString& aText) {
    // The range covers both signed and unsigned 32-bit readings, and the cast keeps the low 32
    // bits. Anything wider, such as "$100000000", gives nullopt.
    const auto value = ReadInteger(aText);
    if (!value || *value < -2147483648LL || *value > 0xFFFFFFFFLL) {
        return std::nullopt;
    }
    return static_cast<TColor>(*value);
}

// A decimal integer within the given range.
std::optional<int> ReadDecimal(const std::optional<QString>& aText, qint64 aMin, qint64 aMax) {
    // Missing text, text that is not decimal (hex included) and values outside [aMin, aMax] all
    // give nullopt. Example: Font.CharSet=300 fails the range 0..255.
    if (!aText) {
        return std::nullopt;
    }
    bool ok = false;
    const qint64 value = aText->trimmed().toLongLong(&ok, 10);
    if (!ok || value < aMin || value > aMax) {
        return std::nullopt;
    }
    return static_cast<int>(value);
}

// Line breaks would split the stored line; a font name never has one.
QString OneLine(const QString& aText) {
    // Each CR and LF becomes a blank, so a name with "\r\n" gains two blanks.
    QString text = aText;
    text.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

} // namespace

// Going through toRgb lets HSV or CMYK colours convert too. Alpha is dropped, and the result is
// always a plain colour with a zero high byte, never a system colour.
TColor QColorToColor(const QColor& aColor) {
    const QColor rgb = aColor.toRgb();
    return RGBToColor(rgb.red(), rgb.green(), rgb.blue());
}

QColor ColorToQColor(TColor aColor) {
    // Both special values are tested before the system check because neither has the system flag.
    if (aColor == clNone || aColor == clDefault) {
        return {};
    }
    if (IsSystemColor(aColor)) {
        for (const TColorName& entry : kColorNames) {
            if (entry.Value == aColor) {
                // The palette is asked for only when the running application is a GUI application;
                // a console run gets the light-theme colours instead.
                if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr) {
                    return QGuiApplication::palette().color(QPalette::Active, entry.Role);
                }
                return FallbackRoleColor(entry.Role);
            }
        }
        // A system value that is not in the table, such as System(25), is drawn with the Base
        // fallback, which is white.
        return FallbackRoleColor(QPalette::Base);
    }
    return QColor::fromRgb(ColorToRgb(aColor));
}

// Needs an exact value match; the first entry in the table wins.
std::optional<QString> ColorToIdent(TColor aColor) {
    for (const TColorName& entry : kColorNames) {
        if (entry.Value == aColor) {
            return QString::fromLatin1(entry.Name);
        }
    }
    return std::nullopt;
}

// Matching ignores case and surrounding blanks, so " CLSKYBLUE " gives clSkyBlue.
std::optional<TColor> IdentToColor(const QString& aName) {
    const QString name = aName.trimmed();
    for (const TColorName& entry : kColorNames) {
        if (name.compare(QLatin1String(entry.Name), Qt::CaseInsensitive) == 0) {
            return entry.Value;
        }
    }
    return std::nullopt;
}

QString ColorToString(TColor aColor) {
    if (auto name = ColorToIdent(aColor)) {
        return *name;
    }
    // A value without a name is written as eight hex digits. Example: 0x1234 gives "$00001234".
    return QLatin1Char('$') + QString::number(aColor, 16).toUpper().rightJustified(8, QLatin1Char('0'));
}

// Names are tried first; text that is not a name is then read as a number.
std::optional<TColor> StringToColor(const QString& aText) {
    if (auto named = IdentToColor(aText)) {
        return named;
    }
    return ReadColorNumber(aText);
}

// An empty Name keeps the default family, and Size 0 keeps the default size. A negative size sets
// pixels, so -12 becomes 12 px.
QFont TResultsFont::ToQFont() const {
    QFont font;
    if (!Name.isEmpty()) {
        font.setFamilies({Name});
    }
    if (Size > 0) {
        font.setPointSize(Size);
    } else if (Size < 0) {
        font.setPixelSize(-Size);
    }
    font.setBold((Style & fsBold) != 0);
    font.setItalic((Style & fsItalic) != 0);
    font.setUnderline((Style & fsUnderline) != 0);
    font.setStrikeOut((Style & fsStrikeOut) != 0);
    return font;
}

// QFont reports a point size of -1 when its size was set in pixels, so that case falls to the
// pixel branch and is stored negated. A font with neither size is stored as 0, which ToQFont
// leaves at the default size.
TResultsFont TResultsFont::FromQFont(const QFont& aFont, TColor aColor, quint8 aCharSet) {
    TResultsFont font;
    font.Name = aFont.family();
    font.CharSet = aCharSet;
    font.Color = aColor;
    if (aFont.pointSize() > 0) {
        font.Size = aFont.pointSize();
    } else if (aFont.pixelSize() > 0) {
        font.Size = -aFont.pixelSize();
    } else {
        font.Size = 0;
    }
    font.Style = static_cast<TFontStyles>((aFont.bold() ? fsBold : 0) | (aFont.italic() ? fsItalic : 0) |
                                          (aFont.underline() ? fsUnderline : 0) |
                                          (aFont.strikeOut() ? fsStrikeOut : 0));
    return font;
}

// A pixel-sized application font gives a negative Size, so the check below also turns it into 9
// points.
TResultsFont DefaultResultsFont() {
    // Without a GUI application there is no application font to ask for.
    const QFont appFont = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr
                              ? QGuiApplication::font()
                              : QFont();
    TResultsFont font = TResultsFont::FromQFont(appFont);
    if (font.Size < 9) {
        font.Size = 9;
    }
    return font;
}

// The defaults read the application font, so they depend on which application exists at
// construction.
TColorSettings::TColorSettings()
    : TThreadSafeObject(QStringLiteral("TColorSettings")) {
    RestoreDefaults();
}

// Each accessor holds the lock only for the copy in or out; the returned values are copies.
TResultsFont TColorSettings::Font() const {
    const TVLock lock(CriticalSection());
    return fFont;
}

void TColorSettings::SetFont(const TResultsFont& aFont) {
    const TVLock lock(CriticalSection());
    fFont = aFont;
}

TColor TColorSettings::VisitedBackgroundColor() const {
    const TVLock lock(CriticalSection());
    return fVisitedBackgroundColor;
}

void TColorSettings::SetVisitedBackgroundColor(TColor aColor) {
    const TVLock lock(CriticalSection());
    fVisitedBackgroundColor = aColor;
}

TColor TColorSettings::NewBackgroundColor() const {
    const TVLock lock(CriticalSection());
    return fNewBackgroundColor;
}

void TColorSettings::SetNewBackgroundColor(TColor aColor) {
    const TVLock lock(CriticalSection());
    fNewBackgroundColor = aColor;
}

TColor TColorSettings::HighlightedFontColor() const {
    const TVLock lock(CriticalSection());
    return fHighlightedFontColor;
}

void TColorSettings::SetHighlightedFontColor(TColor aColor) {
    const TVLock lock(CriticalSection());
    fHighlightedFontColor = aColor;
}

// Resets all four values under one lock, so readers never see a mix of old and new values.
void TColorSettings::RestoreDefaults() {
    const TVLock lock(CriticalSection());
    fFont = DefaultResultsFont();
    fVisitedBackgroundColor = cDefaultVisitedBackgroundColor;
    fNewBackgroundColor = cDefaultNewBackgroundColor;
    fHighlightedFontColor = cDefaultHighlightedFontColor;
}

// When the key is missing, the current values stay. When it is present, unreadable parts of the
// text go to their defaults, not to the current values.
void TColorSettings::Load(QSettings& aSettings) {
    if (aSettings.contains(kValueName)) {
        LoadFromText(aSettings.value(kValueName).toString());
    }
}

void TColorSettings::Save(QSettings& aSettings) const {
    aSettings.setValue(kValueName, SaveToText());
}

void TColorSettings::LoadFromText(const QString& aText) {
    const QStringList lines = SplitTextLines(aText);
    const auto name = FindStoredValue(lines, QStringLiteral("Font.Name"));
    const auto charSet = ReadDecimal(FindStoredValue(lines, QStringLiteral("Font.CharSet")), 0, 255);
    const auto color = FindStoredValue(lines, QStringLiteral("Font.Color"));
    const auto size = ReadDecimal(FindStoredValue(lines, QStringLiteral("Font.Size")), INT_MIN, INT_MAX);
    const auto style = ReadDecimal(FindStoredValue(lines, QStringLiteral("Font.Style")), 0, kAllFontStyles);
    const auto fontColor = color ? ReadColorNumber(*color) : std::nullopt;

    TResultsFont font;
    if (name && !name->isEmpty() && charSet && fontColor && size && style) {
        font.Name = *name;
        font.CharSet = static_cast<quint8>(*charSet);
        font.Color = *fontColor;
        font.Size = *size;
        font.Style = static_cast<TFontStyles>(*style);
    } else {
        font = DefaultResultsFont();
    }

    // A missing or unreadable colour line gives the colour its default.
    const auto readColor = [&lines](const char* aName, TColor aDefault) {
        const auto text = FindStoredValue(lines, QString::fromLatin1(aName));
        const auto value = text ? StringToColor(*text) : std::nullopt;
        return value.value_or(aDefault);
    };
    const TColor visited = readColor("VisitedBackgroundColor", cDefaultVisitedBackgroundColor);
    const TColor fresh = readColor("NewBackgroundColor", cDefaultNewBackgroundColor);
    const TColor highlighted = readColor("HighlightedFontColor", cDefaultHighlightedFontColor);

    // The lock is taken only after all parsing, so the four assignments are seen together.
    const TVLock lock(CriticalSection());
    fFont = font;
    fVisitedBackgroundColor = visited;
    fNewBackgroundColor = fresh;
    fHighlightedFontColor = highlighted;
}

// The font colour is written as a signed decimal number, and the other colours are written as a
// name or "$" hex through ColorToString. Each is read back the way LoadFromText expects for that
// line. OneLine keeps a font name from splitting its line.
QString TColorSettings::SaveToText() const {
    const TVLock lock(CriticalSection());
    return JoinTextLines({
        QStringLiteral("Font.Name=") + OneLine(fFont.Name),
        QStringLiteral("Font.CharSet=") + QString::number(fFont.CharSet),
        // Written as the signed 32-bit number, so system colours read "-16777208" and not "4278190088".
        QStringLiteral("Font.Color=") + QString::number(static_cast<qint32>(fFont.Color)),
        QStringLiteral("Font.Size=") + QString::number(fFont.Size),
        QStringLiteral("Font.Style=") + QString::number(fFont.Style),
        QStringLiteral("VisitedBackgroundColor=") + ColorToString(fVisitedBackgroundColor),
        QStringLiteral("NewBackgroundColor=") + ColorToString(fNewBackgroundColor),
        QStringLiteral("HighlightedFontColor=") + ColorToString(fHighlightedFontColor),
    });
}
