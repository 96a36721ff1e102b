// Reading of the installed reference files (places, categories, search options, site categories,
// ZIP codes): text with a byte-order mark honoured (UTF-8 without one), split into lines the way
// the stored formats expect, and parsed as XML with clear errors naming the file.
#pragma once

#include <QDomDocument>
#include <QString>
#include <QStringList>

// The whole file as text. A byte-order mark (UTF-8, UTF-16 LE/BE) decides the encoding; without
// one the text is UTF-8. Raises an Exception naming the file when it cannot be read.
QString ReadTextFile(const QString& aFileName);

// Lines of a text as a string list takes them: a line ends at CR LF, CR or LF; a final line break
// adds no empty line; empty lines inside the text are kept.
QStringList SplitTextLines(const QString& aText);

// The file parsed as an XML document. Raises an Exception naming the file, the line and the column
// when the file cannot be read or is not well-formed.
QDomDocument ReadXmlFile(const QString& aFileName);

// The child elements of an element, in document order.
QList<QDomElement> ChildElements(const QDomElement& aElement);

// An attribute read as a 32-bit decimal integer; raises an Exception naming the element, its line
// and the attribute when it is absent or not an integer.
qint32 ReadIntAttribute(const QDomElement& aElement, const QString& aName);
// An attribute read as a Boolean ("true"/"false" in any case, or a number, 0 being false); raises
// like ReadIntAttribute on any other text. aDefault when absent.
bool ReadBoolAttribute(const QDomElement& aElement, const QString& aName, bool aDefault);
// An attribute read as a decimal number with "." or "," as separator; aDefault when absent; raises
// like ReadIntAttribute on any other text.
double ReadFloatAttribute(const QDomElement& aElement, const QString& aName, double aDefault);
