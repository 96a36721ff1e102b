// Lookups in JSON objects received from services and sites.
#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

// The value of the pair named aName (exact name). When there is none: raises Exception with the
// object's text when aRaiseIfMissing, else returns an undefined value.
QJsonValue GetJSONPairValue(const QJsonObject& aJson, const QString& aName, bool aRaiseIfMissing);
bool IsEmptyJSONObject(const QJsonObject& aJson);
// The object as compact JSON text.
QString JSONObjectToString(const QJsonObject& aJson);
