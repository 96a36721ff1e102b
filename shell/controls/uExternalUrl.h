// The one way the program hands an address to the desktop: only web addresses (http, https), and
// mail addresses where the caller allows them. Addresses come from ads and pages, so anything else
// (files, scripts, other programs' schemes) is refused and logged.
#pragma once

#include <QString>

// Opens aURL in the user's browser (or mail program, with aAllowMail and a mailto address); false,
// with nothing opened, for any other address or when the desktop refuses it.
bool OpenExternalUrl(const QString& aURL, bool aAllowMail = false);
