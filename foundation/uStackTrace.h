// Stack traces for error reports. C++ exceptions carry no call stack, so every throw in the process
// records one as it happens (the throw itself is intercepted); a report later looks up the trace of
// the exception it describes and turns each address into function, source file and line from the
// program's debug information (Boost.Stacktrace with the libbacktrace back end).
#pragma once

#include <QString>
#include <cstdint>
#include <exception>
#include <typeinfo>
#include <vector>

// Return addresses, innermost first: the first is in the function that threw.
using TStackTrace = std::vector<std::uintptr_t>;

// The trace recorded when aException was thrown; empty when none is known (thrown before the
// program started recording, or pushed out by many later throws).
TStackTrace StackTraceOfException(const std::exception& aException);
// The same for the exception being handled, of any type; call only inside a catch block.
TStackTrace StackTraceOfCurrentException();

// Where a code address lies, as far as the debug information tells.
struct TLocationInfo {
    QString UnitName;      // the source file's name without folder and extension
    QString ProcedureName; // the function, demangled
    int LineNumber = 0;
    QString SourceName; // the source file's name without folder
    QString ModuleName; // the file name of the executable or library that holds the address
};

// The location of the call that a return address returns from.
TLocationInfo LocationOfReturnAddress(std::uintptr_t aAddress);

// The readable name of a type ("std::runtime_error", "ELockNotHeld").
QString DemangledTypeName(const std::type_info& aType);
