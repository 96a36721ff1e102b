/*
 * Small helpers over QJsonObject: a named lookup that either raises with the whole object as
 * compact text or yields Undefined, an emptiness test, and compact serialization.
 */
#include "uJsonUtils.h"

#include "uExceptions.h"

#include <QJsonDocument>

QJsonValue GetJSONPairValue(const QJsonObject& aJson, const QString& aName, bool aRaiseIfMissing) {
    const auto pair = aJson.constFind(aName);
    if (pair != aJson.constEnd()) {
        return pair.value();
    }
    if (aRaiseIfMissing) {
        throw Exception(QStringLiteral("Could not find value for name: ") + aName +
                        QStringLiteral(". JSON string is: ") + JSONObjectToString(aJson));
    }
    // Undefined rather than Null, so a missing pair can be told from a pair holding JSON null.
    return QJsonValue(QJsonValue::Undefined);
}

bool IsEmptyJSONObject(const QJsonObject& aJson) {
    return aJson.isEmpty();
}

QString JSONObjectToString(const QJsonObject& aJson) {
    return QString::fromUtf8(QJsonDocument(aJson).toJson(QJsonDocument::Compact));
}
