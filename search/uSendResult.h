// The result of every send: still waiting, skipped (the ad offers no way to answer), sent, failed,
// or no account left under its usage limit.
#pragma once

enum TSendResult : int { srWaiting = 0, srSkipped = 1, srOK = 2, srError = 3, srNoAccounts = 4 };
