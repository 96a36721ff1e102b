// The user's saved message templates, in the order saved, kept under the store's root object
// "saved_messages_" + user id.
#pragma once

#include "uEmailMessage.h"

#include <memory>
#include <vector>

class TObjectsStorage;

// Used by the window thread and, at shut-down, by the thread that saves; not locked.
class TSavedMessages {
public:
    using TMessages = std::vector<std::unique_ptr<TEmailMessageTemplate>>;

    TSavedMessages() = default;
    TSavedMessages(const TSavedMessages&) = delete;
    TSavedMessages& operator=(const TSavedMessages&) = delete;

    // Appends the templates stored for aUserId, in store order.
    void Load(TObjectsStorage& aObjectsStorage, qint32 aUserId);
    // Replaces the stored templates of aUserId by the list, in one transaction.
    void Save(TObjectsStorage& aObjectsStorage, qint32 aUserId) const;

    // Appends aMessage, which the list then owns; returns it.
    TEmailMessageTemplate& Add(std::unique_ptr<TEmailMessageTemplate> aMessage);
    // Removes and frees aMessage; nothing when it is not in the list.
    void Delete(const TEmailMessageTemplate* aMessage);
    void Clear() { fMessages.clear(); }
    int Count() const { return static_cast<int>(fMessages.size()); }

    TMessages::const_iterator begin() const { return fMessages.begin(); }
    TMessages::const_iterator end() const { return fMessages.end(); }

    static QString RootObjectType(qint32 aUserId);

private:
    TMessages fMessages;
};
