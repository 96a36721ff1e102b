/*
 * Turns a type's identifier into its TPropType number, which is the identifier's position in a
 * fixed table that follows the enum's order.
 */
#include "uPropType.h"

#include <array>

int PropTypeFromName(const QString& aName) {
    static const std::array<QString, 6> names = {QStringLiteral("ptInteger"),  QStringLiteral("ptDouble"),
                                                 QStringLiteral("ptString"),   QStringLiteral("ptBoolean"),
                                                 QStringLiteral("ptPickList"), QStringLiteral("ptComplex")};
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i].compare(aName, Qt::CaseInsensitive) == 0) {
            // For example "PTBOOLEAN" matches index 3, which is ptBoolean.
            return static_cast<int>(i);
        }
    }
    return -1;
}
