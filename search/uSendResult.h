// The result of every send: still waiting, skipped (the ad offers no way to answer), sent, failed,
// no account left under its usage limit, or not sent because the ad could not be read.
#pragma once

// srNotRead: the ad's page or reply details could not be read (refused, timed out, an error status,
// the site refusing the program): nothing was sent, and a later reply reads the ad again.
enum TSendResult : int {
    srWaiting = 0,
    srSkipped = 1,
    srOK = 2,
    srError = 3,
    srNoAccounts = 4,
    srNotRead = 5
};
