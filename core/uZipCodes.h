// The US ZIP code table from "ZIPCodes.cur": one record per code with its coordinates and place
// names, found by exact code in constant time and by typed leading digits through a prefix tree.
#pragma once

#include "uPrefixTree.h"

#include <QHash>
#include <QString>
#include <deque>
#include <vector>

class TZipCode {
public:
    TZipCode(QString aCode, double aLatitude, double aLongitude, QString aTimeZone, QString aAreaCode,
             QString aStateName, QString aStatePrefix, QString aCountry, QString aCity);

    const QString& Code() const { return fCode; }
    double Latitude() const { return fLatitude; }
    double Longitude() const { return fLongitude; }
    const QString& TimeZone() const { return fTimeZone; }
    const QString& AreaCode() const { return fAreaCode; }
    const QString& StateName() const { return fStateName; }
    const QString& StatePrefix() const { return fStatePrefix; }
    const QString& Country() const { return fCountry; }
    const QString& City() const { return fCity; }

private:
    QString fCode;
    double fLatitude;
    double fLongitude;
    QString fTimeZone;
    QString fAreaCode;
    QString fStateName;
    QString fStatePrefix;
    QString fCountry;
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
    const std::deque<TZipCode>& ZipCodes() const { return fZipCodes; }

private:
    // A deque keeps the records where they are as it grows, so the map and the tree can point at them.
    std::deque<TZipCode> fZipCodes;
    QHash<QString, const TZipCode*> fHash;
    TPrefixTree<const TZipCode*> fPrefixTree;
};
