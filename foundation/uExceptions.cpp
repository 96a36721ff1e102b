/*
 * Turns exceptions into message text: an Exception gives its stored QString, and any other
 * std::exception gives its what() read as UTF-8.
 */
#include "uExceptions.h"

#include <exception>

QString ExceptionMessage(const std::exception& e) {
    if (const auto* own = dynamic_cast<const Exception*>(&e)) {
        return own->Message();
    }
    return QString::fromUtf8(e.what());
}

QString CurrentExceptionMessage() {
    try {
        // Rethrows the exception being handled so the catches below can sort it by type.
        throw;
    } catch (const std::exception& e) {
        return ExceptionMessage(e);
    } catch (...) {
        return QStringLiteral("Unknown exception");
    }
}
