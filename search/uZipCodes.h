// The US ZIP code table from "ZIPCodes.cur": one record per code with its coordinates and place
// names, found by exact code and by typed leading digits through one prefix tree (a look-up costs a
// step per digit).
#pragma once

#include "uPrefixTree.h"

#include <QString>
#include <cstdint>
#include <deque>
#include <vector>

// The texts a run of codes shares: a table has a few hundred of them for tens of thousands of codes.
struct TZipCodeRegion {
    QString TimeZone;
    QString AreaCode;
    QString StateName;
    QString StatePrefix;
    QString Country;
};

// One record of a table; it lives as long as its table, whose shared texts it refers to.
class TZipCode {
public:
    TZipCode(QString aCode, double aLatitude, double aLongitude, const TZipCodeRegion& aRegion,
             QString aCity);
    TZipCode(const TZipCode&) = delete;
    TZipCode& operator=(const TZipCode&) = delete;
    TZipCode(TZipCode&&) noexcept = default;
    TZipCode& operator=(TZipCode&&) noexcept = default;

    const QString& Code() const { return fCode; }
    double Latitude() const { return fLatitude; }
    double Longitude() const { return fLongitude; }
    const QString& TimeZone() const { return fRegion->TimeZone; }
    const QString& AreaCode() const { return fRegion->AreaCode; }
    const QString& StateName() const { return fRegion->StateName; }
    const QString& StatePrefix() const { return fRegion->StatePrefix; }
    const QString& Country() const { return fRegion->Country; }
    const QString& City() const { return fCity; }

private:
    QString fCode;
    double fLatitude;
    double fLongitude;
    const TZipCodeRegion* fRegion;
    QString fCity;
};

// Read-only once loaded, so any thread may read it.
class TZIPCodes {
public:
    // Reads the file: one code per line, nine fields separated by ";" (code; latitude; longitude;
    // time zone; area code; state name; state prefix; country; city), the city taking the rest of the
    // line. A line with fewer fields, coordinates that are not numbers, a code given twice or a file
    // that cannot be read raise an Exception naming the file and the line.
    explicit TZIPCodes(const QString& aFileName);
    TZIPCodes(const TZIPCodes&) = delete;
    TZIPCodes& operator=(const TZIPCodes&) = delete;

    // The record of exactly that code, or nullptr.
    const TZipCode* GetCode(const QString& aCode) const;
    int GetCount() const { return static_cast<int>(fZipCodes.size()); }
    // Every record whose code starts with aPrefix: the prefix's own code first when it is one, then
    // the codes below it in file order within each branch. Empty for an empty or unknown prefix.
    std::vector<const TZipCode*> FindCodesStartingWith(const QString& aPrefix) const;

    // Every record in file order.
    const std::vector<TZipCode>& ZipCodes() const { return fZipCodes; }

private:
    // A deque keeps each region where it is, so the records can point at it.
    std::deque<TZipCodeRegion> fRegions;
    std::vector<TZipCode> fZipCodes;
    // Positions in fZipCodes, which stay valid as it grows.
    TPrefixTree<std::int32_t> fPrefixTree;
};
