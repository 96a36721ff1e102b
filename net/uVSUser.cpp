/*
 * Constructs the single local user, named with LocalUserName's fixed value.
 */
#include "uVSUser.h"

TVSUser::TVSUser() {
    SetName(LocalUserName());
}
