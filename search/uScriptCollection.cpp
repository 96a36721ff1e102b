/*
 * Builds the fixed price scripts and keeps the per-user list of script items, each guarded by its
 * own lock. The predefined scripts are Pascal-like source texts put together from lines here.
 * PredefinedScripts makes them once. TScriptCollection::Load puts them at the head of the list and
 * appends the scripts read from the object store. Save writes back only the user's scripts, each
 * through TScriptCollectionItem::Save under one root object per user. Each item accessor and each
 * collection method takes a lock, and no storage call is made while one is held.
 */
#include "uScriptCollection.h"

#include "uObjectsStorage.h"

#include <QStringList>

namespace {

// The object type that Save gives each stored script. kScript is a separate constant: the property
// that holds the source text.
const QString kScriptObjectType = QStringLiteral("script");
const QString kName = QStringLiteral("name");
const QString kScript = QStringLiteral("script");
const QString kTrusted = QStringLiteral("trusted");

// Joins the lines with CRLF and adds no line break after the last one ("end.").
QString Lines(const QStringList& aLines) {
    return aLines.join(QStringLiteral("\r\n"));
}

// The first comment line: what the script returns, and of which posts.
QString Heading(const QString& aWhat, const QString& aWhose) {
    // For example, "average" with "by dealer" gives // Returns the average price of all the posts
    // "by dealer"; with an empty aWhose the quoted part is left off.
    QString line = QStringLiteral("// Returns the %1 price of all the posts").arg(aWhat);
    if (!aWhose.isEmpty()) {
        line += QStringLiteral(" \"%1\"").arg(aWhose);
    }
    return line;
}

// The condition a post's category must meet ("" for every post).
QString CategoryTest(const QString& aWhose) {
    // With "by dealer" this gives  and (Pos('by dealer', LowerCase(post.Values['category'])) > 0),
    // a substring test on the lower-cased category. The searched text itself is not lower-cased,
    // so it only matches when given in lower case, as both callers do.
    return aWhose.isEmpty()
               ? QString()
               : QStringLiteral(" and (Pos('%1', LowerCase(post.Values['category'])) > 0)").arg(aWhose);
}

// The mean of the prices above 0, written with thousands and two decimals; nothing without one.
QString AverageScript(const QString& aWhose) {
    // Worked case: prices 0, 10 and 20 skip the 0 and give sum 30 and count 2, so the output is
    // "15.00". The ',0.00' format puts in thousands separators, so 1234.5 prints as "1,234.50".
    // When no price passes, Output is never called.
    return Lines({
        Heading(QStringLiteral("average"), aWhose),
        QStringLiteral("// that have a price greater than 0."),
        QStringLiteral("var"),
        QStringLiteral("  i, count: Integer;"),
        QStringLiteral("  price, sum: Extended;"),
        QStringLiteral("  post: TStrings;"),
        QStringLiteral("begin"),
        QStringLiteral("  sum := 0;"),
        QStringLiteral("  count := 0;"),
        QStringLiteral("  for i := 0 to Posts.Count - 1 do"),
        QStringLiteral("  begin"),
        QStringLiteral("    post := TStrings(Posts.Objects[i]);"),
        QStringLiteral("    price := StrToFloat(post.Values['price']);"),
        QStringLiteral("    if (price > 0)%1 then").arg(CategoryTest(aWhose)),
        QStringLiteral("    begin"),
        QStringLiteral("      sum := sum + price;"),
        QStringLiteral("      count := count + 1;"),
        QStringLiteral("    end;"),
        QStringLiteral("  end;"),
        QStringLiteral("  if count > 0 then"),
        QStringLiteral("    Output(FormatFloat(',0.00', sum / count));"),
        QStringLiteral("end."),
    });
}

// The middle one of the price texts above 0, sorted as text; nothing without one.
QString MediumScript(const QString& aWhose) {
    // The texts are sorted as strings, so "20", "100" and "5" become "100", "20", "5", and index 3
    // div 2 = 1 picks "20". With four texts, index 2 picks the upper of the two middle ones. The
    // try/finally frees the list even when a line inside raises.
    return Lines({
        Heading(QStringLiteral("medium"), aWhose),
        QStringLiteral("// that have a price greater than 0."),
        QStringLiteral("var"),
        QStringLiteral("  i: Integer;"),
        QStringLiteral("  post: TStrings;"),
        QStringLiteral("  prices: TStringList;"),
        QStringLiteral("begin"),
        QStringLiteral("  prices := TStringList.Create;"),
        QStringLiteral("  try"),
        QStringLiteral("    for i := 0 to Posts.Count - 1 do"),
        QStringLiteral("    begin"),
        QStringLiteral("      post := TStrings(Posts.Objects[i]);"),
        QStringLiteral("      if (StrToFloat(post.Values['price']) > 0)%1 then").arg(CategoryTest(aWhose)),
        QStringLiteral("        prices.Add(post.Values['price']);"),
        QStringLiteral("    end;"),
        QStringLiteral("    prices.Sort;"),
        QStringLiteral("    if prices.Count > 0 then"),
        QStringLiteral("      Output(prices[prices.Count div 2]);"),
        QStringLiteral("  finally"),
        QStringLiteral("    prices.Free;"),
        QStringLiteral("  end;"),
        QStringLiteral("end."),
    });
}

} // namespace

// The list is built by a function-local static on the first call, so every call returns the same
// object. Its order is the order in which Load puts the predefined items at the head of the list.
const std::vector<std::pair<QString, QString>>& PredefinedScripts() {
    static const std::vector<std::pair<QString, QString>> scripts = [] {
        const QString dealer = QStringLiteral("by dealer");
        const QString owner = QStringLiteral("by owner");
        return std::vector<std::pair<QString, QString>>{
            {QStringLiteral("PRICE AVERAGE"), AverageScript(QString())},
            {QStringLiteral("PRICE AVERAGE BY DEALER"), AverageScript(dealer)},
            {QStringLiteral("PRICE AVERAGE BY OWNER"), AverageScript(owner)},
            {QStringLiteral("PRICE MEDIUM"), MediumScript(QString())},
            {QStringLiteral("PRICE MEDIUM BY DEALER"), MediumScript(dealer)},
            {QStringLiteral("PRICE MEDIUM BY OWNER"), MediumScript(owner)},
        };
    }();
    return scripts;
}

// ---- TScriptCollectionItem

TScriptCollectionItem::TScriptCollectionItem()
    : TThreadSafeObject(QStringLiteral("TScriptCollectionItem")) {}

bool TScriptCollectionItem::IsPredefined() const {
    // Each accessor takes the item's own lock, so a value read on one thread is never half written
    // by another.
    const TVLock lock(CriticalSection());
    return fIsPredefined;
}

void TScriptCollectionItem::SetIsPredefined(bool aValue) {
    const TVLock lock(CriticalSection());
    fIsPredefined = aValue;
}

QString TScriptCollectionItem::Name() const {
    const TVLock lock(CriticalSection());
    return fName;
}

void TScriptCollectionItem::SetName(const QString& aValue) {
    const TVLock lock(CriticalSection());
    fName = aValue;
}

QString TScriptCollectionItem::Script() const {
    const TVLock lock(CriticalSection());
    return fScript;
}

void TScriptCollectionItem::SetScript(const QString& aValue) {
    const TVLock lock(CriticalSection());
    fScript = aValue;
}

bool TScriptCollectionItem::IsTrusted() const {
    const TVLock lock(CriticalSection());
    return fIsTrusted;
}

void TScriptCollectionItem::SetTrusted(bool aValue) {
    const TVLock lock(CriticalSection());
    fIsTrusted = aValue;
}

void TScriptCollectionItem::Load(TObjectsStorage& aObjectsStorage, qint32 aObjectID) {
    // Both texts and the flag are read before the lock is taken, so no storage call runs under it.
    // The three fields are then set together, and a reader sees either the old set or the new one.
    // fIsPredefined is left as it is.
    const QString name = aObjectsStorage.GetObjectPropText(aObjectID, kName);
    const QString script = aObjectsStorage.GetObjectPropText(aObjectID, kScript);
    // The true passed here matches the field's default of trusted.
    const bool trusted = aObjectsStorage.GetObjectPropBool(aObjectID, kTrusted, true);
    const TVLock lock(CriticalSection());
    fName = name;
    fScript = script;
    fIsTrusted = trusted;
}

qint32 TScriptCollectionItem::Save(TObjectsStorage& aObjectsStorage, qint32 aParentID) const {
    QString name;
    QString script;
    bool trusted = true;
    {
        // All three fields are copied under one lock so that the stored values belong together.
        // The storage writes below then run with the lock released.
        const TVLock lock(CriticalSection());
        name = fName;
        script = fScript;
        trusted = fIsTrusted;
    }
    // Every call adds a new object and never updates an old one. TScriptCollection::Save removes
    // the old script objects before it calls this.
    const qint32 id = aObjectsStorage.AddObject(kScriptObjectType, aParentID, QString(), true);
    aObjectsStorage.SetObjectProp(id, kName, name);
    aObjectsStorage.SetObjectProp(id, kScript, script);
    aObjectsStorage.SetObjectProp(id, kTrusted, trusted);
    return id;
}

// ---- TScriptCollection

TScriptCollection::TScriptCollection()
    : TThreadSafeObject(QStringLiteral("TScriptCollection")) {}

// For example, user 7 gives "scripts_7".
QString TScriptCollection::RootObjectType(qint32 aUserId) {
    return QStringLiteral("scripts_") + QString::number(aUserId);
}

void TScriptCollection::Load(TObjectsStorage& aObjectsStorage, qint32 aUserId, bool aClearExisting,
                             bool aImported) {
    // Read first, so a failing store leaves the list as it was.
    std::vector<TScriptCollectionItemPtr> stored;
    // Without a root object nothing is read, but the predefined scripts are still added below.
    if (const TDBObjectPtr root = aObjectsStorage.GetObject(RootObjectType(aUserId), -1)) {
        for (const TDBObjectPtr& object : aObjectsStorage.GetObjects(kScriptObjectType, root->ID())) {
            auto item = std::make_shared<TScriptCollectionItem>();
            item->Load(aObjectsStorage, object->ID());
            // Overrides whatever trusted flag was stored for the script.
            if (aImported) {
                item->SetTrusted(false);
            }
            stored.push_back(std::move(item));
        }
    }
    const TVLock lock(CriticalSection());
    if (aClearExisting) {
        fScripts.clear();
    }
    // Loading more scripts into a filled list (a campaign import) must not repeat the predefined ones.
    const bool hasPredefined =
        std::any_of(fScripts.begin(), fScripts.end(),
                    [](const TScriptCollectionItemPtr& aItem) { return aItem->IsPredefined(); });
    // Stored scripts are not compared with the listed ones by name. Loading the same user twice
    // without aClearExisting therefore lists their scripts twice, while the predefined ones appear
    // once.
    if (!hasPredefined) {
        std::vector<TScriptCollectionItemPtr> predefined;
        for (const auto& [name, source] : PredefinedScripts()) {
            auto item = std::make_shared<TScriptCollectionItem>();
            item->SetIsPredefined(true);
            item->SetName(name);
            item->SetScript(source);
            predefined.push_back(std::move(item));
        }
        // Predefined scripts come first.
        fScripts.insert(fScripts.begin(), predefined.begin(), predefined.end());
    }
    // Appended in the order GetObjects returned them.
    fScripts.insert(fScripts.end(), stored.begin(), stored.end());
}

void TScriptCollection::Save(TObjectsStorage& aObjectsStorage, qint32 aUserId) {
    // Items takes a copy under the collection lock and releases it, so the storage writes below do
    // not hold that lock. An item added after this line is not saved by this call.
    const std::vector<TScriptCollectionItemPtr> items = Items();
    // One transaction, so a failure part way leaves the stored scripts as they were.
    TObjectsStorageTransaction transaction(aObjectsStorage);
    const qint32 root = aObjectsStorage.AddObject(RootObjectType(aUserId), -1, QString(), false);
    // Every script object under the root is removed first and the user's scripts are then added
    // again. Each save therefore gives them new object ids.
    aObjectsStorage.DeleteObjects(kScriptObjectType, root, true);
    for (const TScriptCollectionItemPtr& item : items) {
        if (!item->IsPredefined()) {
            item->Save(aObjectsStorage, root);
        }
    }
    transaction.Commit();
}

TScriptCollectionItemPtr TScriptCollection::Add() {
    // The new item has the default name, an empty script and the trusted flag set. The returned
    // pointer is shared with the list.
    auto item = std::make_shared<TScriptCollectionItem>();
    const TVLock lock(CriticalSection());
    fScripts.push_back(item);
    return item;
}

void TScriptCollection::Delete(const TScriptCollectionItemPtr& aScript) {
    if (!aScript) {
        return;
    }
    // Read through the item's own lock, before the collection lock is taken.
    if (aScript->IsPredefined()) {
        throw Exception(QStringLiteral("Can not delete a predefined script."));
    }
    const TVLock lock(CriticalSection());
    // std::erase removes every entry holding this pointer. A pointer that is not in the list
    // leaves the list unchanged.
    std::erase(fScripts, aScript);
}

std::vector<TScriptCollectionItemPtr> TScriptCollection::Items() const {
    const TVLock lock(CriticalSection());
    return fScripts;
}

int TScriptCollection::Count() const {
    const TVLock lock(CriticalSection());
    return int(fScripts.size());
}
