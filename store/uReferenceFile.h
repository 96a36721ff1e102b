// Reading of the installed XML reference files (places, categories, search options, site
// categories): the file's text parsed as XML with clear errors naming the file, and the attribute
// readers their elements share.
#pragma once

#include <QDomDocument>
#include <QString>
#include <QStringList>

// The file's text (LoadStringFromFile) parsed as an XML document. Raises an Exception naming the file, the
// line and the column when the file cannot be read or is not well-formed.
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
