// Content tags: named lists of alternative texts. A message text holding a tag's name between two
// percent signs gets one of the tag's values at random in its place, so that replies sent from one
// template do not all read the same. The user's list of tags is the first text evaluator of every
// message, before the script host (so a script block inside a tag value is run by the host).
#pragma once

#include "uTextEvaluator.h"
#include "uVThreadSafeList.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class TObjectsStorage;

// Picks an index in 0 .. aBound-1 (aBound > 0). Tests give a fixed one.
using TRandomIndex = std::function<int(int aBound)>;
// A uniform choice from the process-wide generator.
TRandomIndex DefaultRandomIndex();

class IContentTag;
using IContentTagPtr = std::shared_ptr<IContentTag>;

// One tag. Its name and values are guarded by its own lock.
class IContentTag : public IThreadSafeObject {
public:
    virtual QString GetName() const = 0;
    virtual void SetName(const QString& aValue) = 0;
    virtual void Load(TObjectsStorage& aObjectsStorage, qint32 aObjectID) = 0;
    // Adds a new "tag" object under aParentID and returns its id.
    virtual qint32 Save(TObjectsStorage& aObjectsStorage, qint32 aParentID) = 0;
    // A new, independent tag named as this one followed by " - cloned", with the same values.
    virtual IContentTagPtr Clone() const = 0;
    // Replaces the values by the lines of aValues that are not blank, each without the white space
    // at its ends.
    virtual void SetValues(const QStringList& aValues) = 0;
    virtual int GetValuesCount() const = 0;
    virtual QStringList GetValuesCopy() const = 0;
    // A value picked at random; empty when the tag has none.
    virtual QString GetRandomValue() const = 0;
    // "%" + name + "%", the text the composer inserts into a message.
    virtual QString GetPlacementName() const = 0;
};

class TContentTag : public TThreadSafeObject, public IContentTag {
public:
    // The separator of the values, in memory and in the store: the control character "end of text",
    // so a value may itself hold line breaks.
    static constexpr QChar kValueSeparator = QChar(0x0003);

    explicit TContentTag(TRandomIndex aRandom = DefaultRandomIndex());

    TVCriticalSection& GetCriticalSection() const override { return CriticalSection(); }
    QString GetName() const override;
    void SetName(const QString& aValue) override;
    // Reads "name" and the values as stored (not trimmed again).
    void Load(TObjectsStorage& aObjectsStorage, qint32 aObjectID) override;
    qint32 Save(TObjectsStorage& aObjectsStorage, qint32 aParentID) override;
    IContentTagPtr Clone() const override;
    void SetValues(const QStringList& aValues) override;
    int GetValuesCount() const override;
    QStringList GetValuesCopy() const override;
    QString GetRandomValue() const override;
    QString GetPlacementName() const override;

private:
    TRandomIndex fRandom;
    QString fName;
    QStringList fValues;
};

class TContentTagFactory {
public:
    // A new tag with no name and no values.
    static IContentTagPtr CreateTag(TRandomIndex aRandom = DefaultRandomIndex());
};

// The user's tags: a locked list whose readers work on a copy.
class IContentTags {
public:
    virtual ~IContentTags() = default;
    virtual void Add(const IContentTagPtr& aItem) = 0;
    virtual void Delete(const IContentTagPtr& aItem) = 0;
    virtual std::vector<IContentTagPtr> GetCopy() const = 0;
    // Adds the tags stored for the user, in store order, to the list.
    virtual void Load(TObjectsStorage& aObjectsStorage, qint32 aUserId) = 0;
    // Replaces the tags stored for the user by the list's.
    virtual void Save(TObjectsStorage& aObjectsStorage, qint32 aUserId) = 0;
    virtual bool TagExists(const QString& aTagName) const = 0;
    // The first tag whose name equals aTagName exactly (case-sensitive), or nullptr.
    virtual IContentTagPtr GetTagByName(const QString& aTagName) const = 0;
};

class TContentTags : public TVThreadSafeList<IContentTagPtr>, public IContentTags, public ITextEvaluator {
public:
    // aRandom is given to the tags that Load creates.
    explicit TContentTags(TRandomIndex aRandom = DefaultRandomIndex());

    void Add(const IContentTagPtr& aItem) override { TVThreadSafeList::Add(aItem); }
    void Delete(const IContentTagPtr& aItem) override { TVThreadSafeList::Delete(aItem); }
    std::vector<IContentTagPtr> GetCopy() const override { return TVThreadSafeList::GetCopy(); }
    void Load(TObjectsStorage& aObjectsStorage, qint32 aUserId) override;
    void Save(TObjectsStorage& aObjectsStorage, qint32 aUserId) override;
    bool TagExists(const QString& aTagName) const override;
    IContentTagPtr GetTagByName(const QString& aTagName) const override;

    // Replaces, in one pass from left to right, every "%name%" (blanks next to the signs allowed)
    // that names a tag by one of its values, each occurrence drawing its own; a tag without values
    // gives the empty text and a logged warning; other matches stay as they are. Inserted values
    // are not scanned again. Works on a copy of the list, so a tag edited meanwhile is seen either
    // before or after the change.
    QString EvalText(const QString& aText) override;

    // The root object of a user's tags.
    static QString RootObjectType(qint32 aUserId);

private:
    TRandomIndex fRandom;
};
