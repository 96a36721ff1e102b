// The program's error type: every failure is an exception carrying a full English message.
#pragma once

#include <QString>
#include <stdexcept>

class Exception : public std::runtime_error {
public:
    explicit Exception(const QString& aMessage)
        : std::runtime_error(aMessage.toStdString())
        , fMessage(aMessage) {}
    const QString& Message() const noexcept { return fMessage; }

private:
    QString fMessage;
};

// The text of any exception, for logs and "exception" values.
QString ExceptionMessage(const std::exception& e);
QString CurrentExceptionMessage(); // call only inside a catch block
