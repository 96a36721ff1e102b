// The results font and colours kept in the settings text "ColorSettings", and the colour values as
// the stored format holds them: 32-bit integers $00BBGGRR (red in the low byte), or system colours.
#pragma once

#include "uConstants.h"
#include "uVCriticalSection.h"

#include <QColor>
#include <QFont>
#include <QString>
#include <optional>

class QSettings;

// Besides plain colours ($00BBGGRR, TColor), the high byte $FF marks a system colour whose low byte
// is the index of the desktop's colour, and two special values stand for "no colour" and "default".
inline constexpr TColor kSystemColorFlag = 0xFF000000u;
inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clWindow = kSystemColorFlag | 5;
inline constexpr TColor clWindowText = kSystemColorFlag | 8;
inline constexpr TColor clNone = 0x1FFFFFFF;
inline constexpr TColor clDefault = 0x20000000;

// Plain colour from red, green and blue.
inline constexpr TColor RGBToColor(int aRed, int aGreen, int aBlue) {
    return static_cast<TColor>((aRed & 0xFF) | ((aGreen & 0xFF) << 8) | ((aBlue & 0xFF) << 16));
}
TColor QColorToColor(const QColor& aColor);
// The colour to draw with. System colours come from the application palette when a GUI application
// runs (fixed light-theme colours otherwise); clNone and clDefault give an invalid QColor.
QColor ColorToQColor(TColor aColor);

// The colour's name ("clSkyBlue") when it has one, else "$" and eight upper-case hexadecimal digits.
QString ColorToString(TColor aColor);
// Reads a name (any case), a decimal integer (negative ones as their 32-bit pattern), "$" or "0x"
// and hexadecimal digits; nullopt otherwise.
std::optional<TColor> StringToColor(const QString& aText);
std::optional<TColor> IdentToColor(const QString& aName);
std::optional<QString> ColorToIdent(TColor aColor);

// Style bits of the stored font.
enum TFontStyle : quint8 { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using TFontStyles = quint8;
constexpr TFontStyles kAllFontStyles = fsBold | fsItalic | fsUnderline | fsStrikeOut;
// The character set the font asks for; kept as stored, it has no meaning for drawing here.
constexpr quint8 cDefaultCharSet = 1;

// The results font with everything the stored text holds, including its colour.
struct TResultsFont {
    QString Name;
    quint8 CharSet = cDefaultCharSet;
    TColor Color = clWindowText;
    int Size = 9; // points; a negative size is a height in pixels
    TFontStyles Style = 0;

    QFont ToQFont() const;
    static TResultsFont FromQFont(const QFont& aFont, TColor aColor = clWindowText,
                                  quint8 aCharSet = cDefaultCharSet);
    bool operator==(const TResultsFont&) const = default;
};

// The application's default font as a results font, raised to 9 points when smaller.
TResultsFont DefaultResultsFont();

class TColorSettings : public TThreadSafeObject {
public:
    static inline const QString kValueName = QStringLiteral("ColorSettings");

    TColorSettings();

    TResultsFont Font() const;
    void SetFont(const TResultsFont& aFont);
    TColor VisitedBackgroundColor() const;
    void SetVisitedBackgroundColor(TColor aColor);
    TColor NewBackgroundColor() const;
    void SetNewBackgroundColor(TColor aColor);
    TColor HighlightedFontColor() const;
    void SetHighlightedFontColor(TColor aColor);

    void RestoreDefaults();
    // Reads "ColorSettings" from the open settings when it is there; otherwise nothing changes.
    void Load(QSettings& aSettings);
    void Save(QSettings& aSettings) const;

    // The stored text: name=value lines. An unreadable font line gives the default font, an unreadable
    // or missing colour line the default colour; nothing else changes.
    void LoadFromText(const QString& aText);
    QString SaveToText() const;

private:
    TResultsFont fFont;
    TColor fVisitedBackgroundColor = cDefaultVisitedBackgroundColor;
    TColor fNewBackgroundColor = cDefaultNewBackgroundColor;
    TColor fHighlightedFontColor = cDefaultHighlightedFontColor;
};
