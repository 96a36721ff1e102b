// What a search needs of its alert: whether it is on, when notices go out, the automatic answer of
// new results, and its part of the stored search. The alert itself, with its messages and the
// auto-reply queue, lives above the search and is made through the search's services.
#pragma once

#include <QtGlobal>
#include <functional>
#include <memory>

class IEntry;
class TObjectsStorage;
class TSearch;

// When notifications go out. Stored as 0 to 2.
enum THowOften : int { hoInstantly = 0, hoDaily = 1, hoWhenSearchCompletes = 2 };

class ISearchAlert {
public:
    virtual ~ISearchAlert() = default;

    virtual bool Enabled() const = 0;
    virtual THowOften HowOften() const = 0;
    virtual bool AutoReply() const = 0;
    // Queues aEntry for an automatic answer when the alert answers new results; true when queued.
    virtual bool QueueAutoReply(const std::shared_ptr<IEntry>& aEntry) = 0;
    // Reads and writes the alert's part of the stored search aSearchObjectID.
    virtual void FromDB(TObjectsStorage& aStorage, qint32 aSearchObjectID) = 0;
    virtual void SaveToDB(TObjectsStorage& aStorage, qint32 aSearchObjectID) = 0;
};

// Makes the alert of aSearch; the search is being built and gives only its services.
using TSearchAlertFactory = std::function<std::unique_ptr<ISearchAlert>(TSearch& aSearch)>;
