// The extra per-ad properties that results parsers fill (mileage, colour, contact, phone ...): a
// thread-safe bag of key=value lines that an entry stores as one text.
#pragma once

#include "uVCriticalSection.h"

#include <QString>
#include <QStringList>
#include <atomic>
#include <initializer_list>
#include <memory>
#include <utility>

class IEntryProperties {
public:
    virtual ~IEntryProperties() = default;
    // The stored form: every key=value line followed by CR LF.
    virtual QString ToString() const = 0;
    virtual void SetPropValue(const QString& aKey, const QString& aValue) = 0;
    // The key's value, empty when the key is unknown.
    virtual QString GetPropValue(const QString& aKey) const = 0;
    virtual bool HasProp(const QString& aKey) const = 0;
    // Grows with every change of the text, so a holder can tell whether the bag changed since it
    // last looked.
    virtual quint32 Revision() const = 0;
};

using IEntryPropertiesPtr = std::shared_ptr<IEntryProperties>;

class TEntryProperties : public TThreadSafeObject, public IEntryProperties {
public:
    TEntryProperties();
    // From the stored form: its lines become the list. For a key on several lines the last line
    // counts.
    explicit TEntryProperties(const QString& aText);

    QString ToString() const override;
    // A value is kept on one line: CR, LF, "=" and the marker "@empty@" each become a blank, and an
    // empty value is written as the marker.
    void SetPropValue(const QString& aKey, const QString& aValue) override;
    // The value with every "@empty@" removed.
    QString GetPropValue(const QString& aKey) const override;
    bool HasProp(const QString& aKey) const override;
    quint32 Revision() const override { return fRevision.load(); }

    // What TEntryProperties(aText).GetPropValue(aKey) gives, without building the bag.
    static QString ValueInText(const QString& aText, const QString& aKey);
    // The stored form of an empty bag after SetPropValue of each pair in turn (distinct keys).
    static QString TextOf(std::initializer_list<std::pair<QString, QString>> aPairs);

private:
    // The index of the last line with aKey, or -1. Bags hold a handful of lines and one is made
    // for every ad loaded, so a scan of a parallel list beats building a hash table each time.
    qsizetype IndexOfKey(const QString& aKey) const;

    QStringList fValues;
    // fKeys[i] is the key of fValues[i].
    QStringList fKeys;
    std::atomic<quint32> fRevision{0};
};
