#include "uXmlText.h"

#include "uExceptions.h"

QDomDocument ParseXmlText(const QString& aText) {
    QDomDocument document;
    QString message;
    int line = 0;
    int column = 0;
    // The text is already decoded, so an encoding named in the XML declaration plays no part.
    if (!document.setContent(aText, &message, &line, &column)) {
        message = message.trimmed();
        if (!message.endsWith(QLatin1Char('.'))) {
            message += QLatin1Char('.');
        }
        throw Exception(QStringLiteral("%1 Line %2, column %3.").arg(message).arg(line).arg(column));
    }
    if (document.documentElement().isNull()) {
        throw Exception(QStringLiteral("The XML document has no root element."));
    }
    return document;
}
