// The user's script collection: six predefined price scripts that come with the program, then the
// user's own scripts, kept in the object store per user. Scripts that came from someone else's
// campaign file are marked untrusted until the user confirms them, and nothing runs them on its own.
#pragma once

#include "uVCriticalSection.h"

#include <QString>
#include <memory>
#include <utility>
#include <vector>

class TObjectsStorage;

class TScriptCollectionItem : public TThreadSafeObject {
public:
    static inline const QString kDefaultName = QStringLiteral("my new script");

    TScriptCollectionItem();

    bool IsPredefined() const;
    void SetIsPredefined(bool aValue);
    QString Name() const;
    void SetName(const QString& aValue);
    QString Script() const;
    void SetScript(const QString& aValue);
    // False for a script imported from a campaign file until the user confirms it: it is then not
    // run automatically (auto-run after a search). The user's own scripts are trusted.
    bool IsTrusted() const;
    void SetTrusted(bool aValue);

    // Reads "name", "script" and "trusted" (missing: trusted, as every script stored before the flag
    // existed is the user's own).
    void Load(TObjectsStorage& aObjectsStorage, qint32 aObjectID);
    // Adds a new "script" object under aParentID and returns its id.
    qint32 Save(TObjectsStorage& aObjectsStorage, qint32 aParentID) const;

private:
    bool fIsPredefined = false;
    QString fName = kDefaultName;
    QString fScript;
    bool fIsTrusted = true;
};
using TScriptCollectionItemPtr = std::shared_ptr<TScriptCollectionItem>;

// The predefined scripts, name and source, in the order the collection lists them.
const std::vector<std::pair<QString, QString>>& PredefinedScripts();

class TScriptCollection : public TThreadSafeObject {
public:
    TScriptCollection();

    // With aClearExisting the list is emptied first. The predefined scripts are added when the
    // list holds none, then the user's stored scripts in store order. aImported marks the stored
    // scripts untrusted (a campaign file from someone else).
    void Load(TObjectsStorage& aObjectsStorage, qint32 aUserId, bool aClearExisting, bool aImported = false);
    // Replaces the user's stored scripts by the list's own (the predefined ones are never stored).
    void Save(TObjectsStorage& aObjectsStorage, qint32 aUserId);
    // A new, empty user script named "my new script", appended.
    TScriptCollectionItemPtr Add();
    // Removes the item; a predefined one raises "Can not delete a predefined script." and stays.
    void Delete(const TScriptCollectionItemPtr& aScript);
    // The items in list order (a copy of the list; the items are shared).
    std::vector<TScriptCollectionItemPtr> Items() const;
    int Count() const;

    // The root object of a user's scripts.
    static QString RootObjectType(qint32 aUserId);

private:
    std::vector<TScriptCollectionItemPtr> fScripts;
};
