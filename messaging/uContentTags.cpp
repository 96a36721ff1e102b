/*
 * Content tags are named lists of values, and a text's %name% placements are replaced by a value
 * of the tag with that name, picked at random. TContentTag guards its name and values with its own
 * lock. TContentTags is a thread-safe list of tags, stored per user under one root object with a
 * child object for each tag. A tag's values are stored as one text, with kValueSeparator after
 * each value. Picks go through a TRandomIndex, so a caller can pass its own instead of the global
 * generator.
 */
#include "uContentTags.h"

#include "uLogger.h"
#include "uObjectsStorage.h"
#include "uVRegEx.h"

#include <QRandomGenerator>

namespace {
const QString kTagObjectType = QStringLiteral("tag");
const QString kName = QStringLiteral("name");
const QString kValues = QStringLiteral("values");

// The name must match exactly, case included. The first tag with that name wins; null when no tag
// has it.
IContentTagPtr FindByName(const std::vector<IContentTagPtr>& aTags, const QString& aTagName) {
    for (const IContentTagPtr& tag : aTags) {
        if (tag->GetName() == aTagName) {
            return tag;
        }
    }
    return nullptr;
}
} // namespace

TRandomIndex DefaultRandomIndex() {
    // The result lies in 0..aBound-1, and aBound must be above zero; GetRandomValue returns before
    // it is called on an empty list.
    return [](int aBound) { return static_cast<int>(QRandomGenerator::global()->bounded(aBound)); };
}

TContentTag::TContentTag(TRandomIndex aRandom)
    : TThreadSafeObject(QStringLiteral("TContentTag"))
    , fRandom(aRandom ? std::move(aRandom) : DefaultRandomIndex()) {}

QString TContentTag::GetName() const {
    const TVLock lock(CriticalSection());
    return fName;
}

void TContentTag::SetName(const QString& aValue) {
    const TVLock lock(CriticalSection());
    fName = aValue;
}

void TContentTag::Load(TObjectsStorage& aObjectsStorage, qint32 aObjectID) {
    const QString name = aObjectsStorage.GetObjectPropText(aObjectID, kName);
    QStringList values = aObjectsStorage.GetObjectPropText(aObjectID, kValues).split(kValueSeparator);
    // The separator follows every value, the last included: what follows it is no value.
    if (!values.isEmpty() && values.constLast().isEmpty()) {
        // Two values are stored as "a", separator, "b", separator, which splits into three parts,
        // the last one empty. An empty stored text splits into a single empty part, so it too ends
        // as no values.
        values.removeLast();
    }
    const TVLock lock(CriticalSection());
    fName = name;
    fValues = values;
}

qint32 TContentTag::Save(TObjectsStorage& aObjectsStorage, qint32 aParentID) {
    QString name;
    QString values;
    {
        const TVLock lock(CriticalSection());
        name = fName;
        for (const QString& value : fValues) {
            values += value + kValueSeparator;
        }
    }
    // Each save adds a new child object; TContentTags::Save deletes the earlier ones under the
    // root first.
    const qint32 id = aObjectsStorage.AddObject(kTagObjectType, aParentID, QString(), true);
    aObjectsStorage.SetObjectProp(id, kName, name);
    aObjectsStorage.SetObjectProp(id, kValues, values);
    return id;
}

IContentTagPtr TContentTag::Clone() const {
    // The clone shares this tag's random function. Its setters take the clone's own lock, not this
    // one, so holding this lock meanwhile cannot block them.
    auto clone = std::make_shared<TContentTag>(fRandom);
    const TVLock lock(CriticalSection());
    clone->SetName(fName + QStringLiteral(" - cloned"));
    clone->SetValues(fValues);
    return clone;
}

void TContentTag::SetValues(const QStringList& aValues) {
    QStringList values;
    for (const QString& value : aValues) {
        // The values are trimmed and blank ones dropped, so " x " is kept as "x" and "  " is left
        // out.
        const QString trimmed = value.trimmed();
        if (!trimmed.isEmpty()) {
            values << trimmed;
        }
    }
    const TVLock lock(CriticalSection());
    fValues = values;
}

int TContentTag::GetValuesCount() const {
    const TVLock lock(CriticalSection());
    return static_cast<int>(fValues.size());
}

QStringList TContentTag::GetValuesCopy() const {
    const TVLock lock(CriticalSection());
    return fValues;
}

QString TContentTag::GetRandomValue() const {
    const TVLock lock(CriticalSection());
    if (fValues.isEmpty()) {
        return QString();
    }
    return fValues.at(fRandom(static_cast<int>(fValues.size())));
}

QString TContentTag::GetPlacementName() const {
    return QLatin1Char('%') + GetName() + QLatin1Char('%');
}

IContentTagPtr TContentTagFactory::CreateTag(TRandomIndex aRandom) {
    return std::make_shared<TContentTag>(std::move(aRandom));
}

TContentTags::TContentTags(TRandomIndex aRandom)
    : TVThreadSafeList(QStringLiteral("TContentTags"))
    , fRandom(aRandom ? std::move(aRandom) : DefaultRandomIndex()) {}

QString TContentTags::RootObjectType(qint32 aUserId) {
    return QStringLiteral("content_tags_") + QString::number(aUserId);
}

void TContentTags::Load(TObjectsStorage& aObjectsStorage, qint32 aUserId) {
    const TDBObjectPtr root = aObjectsStorage.GetObject(RootObjectType(aUserId), -1);
    if (!root) {
        return;
    }
    for (const TDBObjectPtr& object : aObjectsStorage.GetObjects(kTagObjectType, root->ID())) {
        IContentTagPtr tag = TContentTagFactory::CreateTag(fRandom);
        tag->Load(aObjectsStorage, object->ID());
        Add(tag);
    }
}

void TContentTags::Save(TObjectsStorage& aObjectsStorage, qint32 aUserId) {
    // One transaction, so a failure part way leaves the stored tags as they were.
    TObjectsStorageTransaction transaction(aObjectsStorage);
    const qint32 root = aObjectsStorage.AddObject(RootObjectType(aUserId), -1, QString(), false);
    // The earlier tag objects under the root go before the current list is written in its order,
    // all inside the one transaction.
    aObjectsStorage.DeleteObjects(kTagObjectType, root, true);
    for (const IContentTagPtr& tag : GetCopy()) {
        tag->Save(aObjectsStorage, root);
    }
    transaction.Commit();
}

bool TContentTags::TagExists(const QString& aTagName) const {
    return GetTagByName(aTagName) != nullptr;
}

IContentTagPtr TContentTags::GetTagByName(const QString& aTagName) const {
    return FindByName(GetCopy(), aTagName);
}

QString TContentTags::EvalText(const QString& aText) {
    const std::vector<IContentTagPtr> tags = GetCopy();
    // The lazy match runs from one percent sign to the next, and \s* trims the spaces inside, so
    // "% City %" looks up "City". In "50% off, 20%" the match is "% off, 20%"; since no tag has
    // that name, it stays unchanged. The name lookup is exact, whatever the regex flags.
    TVRegEx regEx(QStringLiteral(R"(\%\s*(.*?)\s*\%)"), preCaseLess | preSingleLine);
    regEx.SetSubject(aText);
    regEx.SetReplacement(QStringLiteral("$0"));
    regEx.SetOnReplace([&tags](TVRegEx& aSender, QString& aReplaceWith) {
        const QString name = aSender.GetSubExpression(1);
        const IContentTagPtr tag = FindByName(tags, name);
        if (!tag) {
            return; // not a tag: the match stays as it was, percent signs included
        }
        if (tag->GetValuesCount() == 0) {
            Logger().Warning(QStringLiteral("You have no values for the content tag with name: ") + name);
            // A tag without values takes its placement out of the text, leaving the warning in its
            // place.
            aReplaceWith.clear();
            return;
        }
        aReplaceWith = tag->GetRandomValue();
    });
    regEx.ReplaceAll();
    return regEx.Subject();
}
