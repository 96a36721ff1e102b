// XML received as text (service answers, relay replies) parsed into a document, with the
// parser's own message when it is not well-formed.
#pragma once

#include <QDomDocument>
#include <QString>

// Raises an Exception with the parser's message, line and column when aText is not well-formed
// XML or has no document element.
QDomDocument ParseXmlText(const QString& aText);
