/*
 * Parses installed XML reference files into DOM documents and reads typed attributes from their
 * elements. Every failure raises an Exception whose text names the file, or else the element, its
 * line and the attribute, so a bad entry can be found in the file.
 */
#include "uReferenceFile.h"

#include "uExceptions.h"
#include "uFileUtils.h"
#include "uNumberText.h"

QDomDocument ReadXmlFile(const QString& aFileName) {
    const QString text = LoadStringFromFile(aFileName);
    QDomDocument document;
    // The text is already decoded, so an encoding named in the XML declaration plays no part.
    QString message;
    // Filled by setContent only on failure, for the message below.
    int line = 0;
    int column = 0;
    if (!document.setContent(text, &message, &line, &column)) {
        throw Exception(QStringLiteral("The file \"%1\" is not well-formed XML: %2 (line %3, column %4).")
                            .arg(aFileName, message)
                            .arg(line)
                            .arg(column));
    }
    // Checked here so that callers can use documentElement() without testing it for null.
    if (document.documentElement().isNull()) {
        throw Exception(QStringLiteral("The file \"%1\" has no document element.").arg(aFileName));
    }
    return document;
}

QList<QDomElement> ChildElements(const QDomElement& aElement) {
    QList<QDomElement> children;
    // Direct children only; text and comment nodes are skipped.
    for (QDomElement child = aElement.firstChildElement(); !child.isNull();
         child = child.nextSiblingElement()) {
        children.append(child);
    }
    return children;
}

namespace {
Exception AttributeError(const QDomElement& aElement, const QString& aName, const QString& aProblem) {
    return Exception(QStringLiteral("The attribute \"%1\" of the element \"%2\" at line %3 %4")
                         .arg(aName, aElement.tagName())
                         .arg(aElement.lineNumber())
                         .arg(aProblem));
}
} // namespace

qint32 ReadIntAttribute(const QDomElement& aElement, const QString& aName) {
    if (!aElement.hasAttribute(aName)) {
        throw AttributeError(aElement, aName, QStringLiteral("is missing."));
    }
    const QString text = aElement.attribute(aName);
    qint32 value = 0;
    // Trimmed first, so " 42 " reads as 42; the message quotes the untrimmed text.
    if (!TryStrToInt32(text.trimmed(), value)) {
        throw AttributeError(aElement, aName, QStringLiteral("is not an integer: \"%1\".").arg(text));
    }
    return value;
}

bool ReadBoolAttribute(const QDomElement& aElement, const QString& aName, bool aDefault) {
    if (!aElement.hasAttribute(aName)) {
        return aDefault;
    }
    const QString text = aElement.attribute(aName).trimmed();
    // Words are tried before numbers: "TRUE" gives true, "1" and "0,5" give true, "0" gives false,
    // and "yes" raises.
    if (text.compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0) {
        return true;
    }
    if (text.compare(QStringLiteral("false"), Qt::CaseInsensitive) == 0) {
        return false;
    }
    double number = 0;
    if (TryStrToFloatEither(text, number)) {
        return number != 0;
    }
    throw AttributeError(aElement, aName, QStringLiteral("is not a Boolean: \"%1\".").arg(text));
}

double ReadFloatAttribute(const QDomElement& aElement, const QString& aName, double aDefault) {
    if (!aElement.hasAttribute(aName)) {
        return aDefault;
    }
    // Not trimmed, unlike in the integer and Boolean readers; which spacing is accepted is up to
    // TryStrToFloatEither.
    const QString text = aElement.attribute(aName);
    double value = 0;
    if (!TryStrToFloatEither(text, value)) {
        throw AttributeError(aElement, aName, QStringLiteral("is not a number: \"%1\".").arg(text));
    }
    return value;
}
