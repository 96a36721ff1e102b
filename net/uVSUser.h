// The program's current user: always the one local user, with no e-mail address and no phone
// number. Its id partitions the per-user data of the store.
#pragma once

#include "uUser.h"

class TVSUser : public TUser {
public:
    // Id -1, name "free_user".
    TVSUser();

    static QString LocalUserName() { return QStringLiteral("free_user"); }
};
