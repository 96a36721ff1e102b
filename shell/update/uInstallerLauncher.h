// Starts a verified installer. The update window only ever starts a file through this interface,
// so tests give it a fake and no real installer runs.
#pragma once

#include <QString>

class IInstallerLauncher {
public:
    virtual ~IInstallerLauncher() = default;
    // Hands aFileName (a file this program downloaded and verified) to whatever installs it; false
    // when nothing took it.
    virtual bool Launch(const QString& aFileName) = 0;
};

// The desktop's default handler for the file's type (the software installer for a package), through
// the program's desktop opener when one lives.
class TDesktopInstallerLauncher : public IInstallerLauncher {
public:
    bool Launch(const QString& aFileName) override;
};
