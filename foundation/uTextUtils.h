// Small text helpers the whole program shares: HTML and XML stripping and escaping, URL encoding,
// number and date reading, word and field splitting, and the line handling of text files.
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <functional>
#include <optional>

class TWorkCounter;

// HTML and XML. Every replacement ignores case and replaces every occurrence.
QString RemoveTags(const QString& s);
// The text between tags: a ">" that is not the last character starts text, a "<" ends it and adds a
// blank; line feeds and tabs inside text are dropped. Falls back to the trimmed input when empty.
QString ExtractDataTags(const QString& s);
// Numeric character references (decimal, or hexadecimal after "x") first, then "&nbsp;", the two
// characters "#0", "&gt;", "&lt;", "&amp;" and "&bull;" in this order, one level only.
// A reference to 0, to a surrogate or beyond U+10FFFF gives U+FFFD.
QString UnEscapeHTML(const QString& s);
QString EscapeHTML(const QString& s);
// For a value inside a double- or single-quoted HTML attribute: EscapeHTML and both quotes, so an
// outside text (an ad's link) cannot end the attribute and add markup.
QString EscapeHTMLAttribute(const QString& s);
QString UnEscapeXML(const QString& s);

// Keeps ASCII letters, digits, "-", "." and "_". Other code units up to 255 become "%XX"; a
// character above 255 becomes the percent-encoded bytes of its UTF-8 form.
QString URLEncode(const QString& s);
// The first e-mail address in the text, or empty: what "[\w.-]+@(?:[\w-]+\.)+\w+" (\w of ASCII)
// matches first, found in one pass over the text. aWork (when given) hears the characters gone
// through every few thousand, so a caller can stop a long search on the way (by raising).
QString ExtractEmailAddress(const QString& s);
QString ExtractEmailAddress(const QString& s, const std::function<void(qint64)>& aWork);
// The first "yyyy-m-d h:m:s" in the text as local time; a null QDateTime when there is none.
// Raises Exception for an impossible date or time.
QDateTime ParseDateTime(const QString& s);

// Reads a number written with "." or "," as the decimal separator, whatever the locale.
// Raises Exception on bad input.
double StrToFloatSafe(const QString& s);
double StrToFloatDefSafe(const QString& s, double aDefault);
// The number in a text such as a price: keeps digits and separators, drops everything else.
// A "," between a digit and exactly three digits separates thousands ("$1,500" is 1500); any other
// "." or "," is the decimal separator. -1 when no number can be read (no digits, two separators).
double ExtractDouble(const QString& s);

QString Bool2SQLBool(bool b); // "T" or "F"
QString BoolToYesNo(bool b);  // "yes" or "no"
QString AddZerosAtStart(const QString& s, int aLength);
// The value nearest to aValue; on equal distance the earlier one. Raises for an empty list.
int GetClosestValue(int aValue, const QList<int>& aValues);
void GetMinMax(const QList<int>& aValues, int& aMin, int& aMax); // raises for an empty list

// Words are runs of ASCII letters, digits and "_".
QStringList SplitWords(const QString& s);
int CountWords(const QString& s);
QString RemoveWhitespaces(const QString& s); // removes every blank (character 32 only)
QString RemoveLineBreaks(const QString& s);  // every CR and LF becomes a blank
// Fields of delimited text split at aDelimiter only. A field that starts with a double quote runs to
// the closing quote, and two double quotes inside it stand for one; a delimiter at the very end
// gives a last empty field; an empty text gives no fields.
QStringList Split(QChar aDelimiter, const QString& aStr);
// Split a field at a time: aBeforeField (when given) hears how many characters the next field is
// made from before it is made, so a caller that bounds its memory can refuse it; aField takes it.
// aWork (when given) hears the characters gone through as the split goes, every few thousand, so a
// caller can stop a long split on the way (by raising).
void ForEachSplitField(QChar aDelimiter, const QString& aStr,
                       const std::function<void(qsizetype)>& aBeforeField,
                       const std::function<void(QString&&)>& aField,
                       const std::function<void(qint64)>& aWork = {});
// A quoted field whose opening quote stands at aOpen, as the splits read it: a doubled aQuote inside
// is one quote. QuotedFieldEnd: where its closing quote stands (aText's size when none closes it).
// AppendQuotedField: appends the field's text to aField; where aText goes on after the field.
// Both count the characters they go through in aWork.
qsizetype QuotedFieldEnd(QStringView aText, qsizetype aOpen, QChar aQuote, TWorkCounter& aWork);
qsizetype AppendQuotedField(QStringView aText, qsizetype aOpen, QChar aQuote, QString& aField,
                            TWorkCounter& aWork);
// The aIndex-th field (1-based) between aSeparator characters, a run of separators counting as one
// boundary. ReadFromLeft counts from position aStart (1-based) towards the end; ReadFromRight from
// aStart (0: the last character) towards the beginning. Empty when there are fewer fields.
std::optional<QString> ReadFromLeft(const QString& aStr, int aIndex, QChar aSeparator, int aStart = 1);
std::optional<QString> ReadFromRight(const QString& aStr, int aIndex, QChar aSeparator, int aStart = 0);

// A new GUID in upper case, without braces.
QString GenerateGUID();

// Lines of a text split at CR LF, CR or LF; a line break at the very end adds no empty line.
QStringList SplitTextLines(const QString& aText);
// The lines joined with CR LF after every line.
QString JoinTextLines(const QStringList& aLines);
// JoinTextLines(SplitTextLines(aText)) in one pass: every line break (CR LF, CR or LF) becomes CR LF
// and a last line without one gets it. A text already in that form is returned as it is.
QString WithCrLfLineBreaks(const QString& aText);
// Removes characters up to the blank (controls included) at both ends.
QString TrimControls(const QString& s);
