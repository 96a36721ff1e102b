// How GUI-free code tells the user something that needs their attention beyond the log. The shell
// implements it with a message box; tests record what was said.
#pragma once

#include <QString>

class IUserNotices {
public:
    virtual ~IUserNotices() = default;
    // Called on the thread doing the work (the UI thread while the program starts) and waits until
    // the user has seen it.
    virtual void ShowWarning(const QString& aText) = 0;
};
