/*
 * Keeps the user's templates in the store under a root object per user, for example
 * "saved_messages_7" for user 7. Load appends the message objects under that root. Save replaces
 * them, inside one transaction, with the list as it now stands. The list owns each template, and
 * Delete finds a template by its address.
 */
#include "uSavedMessages.h"

#include "uObjectsStorage.h"

#include <algorithm>

QString TSavedMessages::RootObjectType(qint32 aUserId) {
    return QStringLiteral("saved_messages_") + QString::number(aUserId);
}

void TSavedMessages::Load(TObjectsStorage& aObjectsStorage, qint32 aUserId) {
    const TDBObjectPtr root = aObjectsStorage.GetObject(RootObjectType(aUserId), -1);
    // A user with no root object has nothing stored, so the list is left as it was.
    if (!root) {
        return;
    }
    for (const TDBObjectPtr& object : aObjectsStorage.GetObjects(TEmailMessage::ObjectType(), root->ID())) {
        auto message = std::make_unique<TEmailMessageTemplate>();
        message->Load(aObjectsStorage, object->ID());
        fMessages.push_back(std::move(message));
    }
}

void TSavedMessages::Save(TObjectsStorage& aObjectsStorage, qint32 aUserId) const {
    TObjectsStorageTransaction transaction(aObjectsStorage);
    const qint32 root = aObjectsStorage.AddObject(RootObjectType(aUserId), -1, QString(), false);
    // The old message objects go first, so each save writes the list once rather than adding to
    // earlier copies.
    aObjectsStorage.DeleteObjects(TEmailMessage::ObjectType(), root, true);
    for (const auto& message : fMessages) {
        message->Save(aObjectsStorage, root);
    }
    transaction.Commit();
}

TEmailMessageTemplate& TSavedMessages::Add(std::unique_ptr<TEmailMessageTemplate> aMessage) {
    fMessages.push_back(std::move(aMessage));
    return *fMessages.back();
}

void TSavedMessages::Delete(const TEmailMessageTemplate* aMessage) {
    // The match is by address, not by content, so of two equal templates only the one passed is
    // removed.
    const auto found = std::find_if(fMessages.begin(), fMessages.end(),
                                    [aMessage](const auto& aItem) { return aItem.get() == aMessage; });
    if (found != fMessages.end()) {
        fMessages.erase(found);
    }
}
