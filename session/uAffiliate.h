// The branding a reseller installs beside the program: "affiliate/affiliate.cur" in the programs
// folder, an INI file whose section "main" names the product and company logo files.
#pragma once

#include <QString>

struct TAffiliateLogos {
    QString ProductLogoFileName; // full path, or empty
    QString CompanyLogoFileName; // full path, or empty
};

// The value of aKey in aSection of an INI text, as the platform's profile reader gives it: section
// and key names compare ignoring case, the value is trimmed and loses one pair of enclosing quotes,
// lines starting with ";" are comments; the first occurrence wins. Empty when absent.
QString IniValue(const QString& aIniText, const QString& aSection, const QString& aKey);

// The logos of aProgramsFolder's "affiliate/affiliate.cur" ("product_logo" and "company_logo" of
// section "main", each taken within the "affiliate" folder); both empty without the file or a key.
TAffiliateLogos ReadAffiliateLogos(const QString& aProgramsFolder);
