// Campaign files: a copy of the object store that keeps only some campaigns. Exporting copies the
// live store consistently (SQLite's own copy, never the bytes of an open file) and prunes the copy;
// importing reads a private copy of the chosen file, so the user's file and store are never changed
// by a file that turns out to be unusable, and nothing is added unless every campaign loaded.
#pragma once

#include "uExceptions.h"

#include <QString>
#include <functional>
#include <memory>
#include <vector>

class TObjectsStorage;
class TSearch;
struct TSearchServices;

// The file is not a campaign file this program can read (the reason is in the message).
class ECampaignFileException : public Exception {
public:
    using Exception::Exception;
};

// Copies aLive into aTargetFile (replacing it only once the copy is complete), then deletes from the
// copy every "search" object whose id aIsSelected refuses, with its children and its entries rows.
// The copy leaves the user's machine: every stored secret in it is emptied first (see
// BlankStoredSecrets). Refuses a target that is the live store or its backup (aBackupFileName).
void ExportCampaigns(TObjectsStorage& aLive, const QString& aBackupFileName, const QString& aTargetFile,
                     const std::function<bool(qint32 aID)>& aIsSelected);

// Empties every secret kept in aStore, inside the caller's transaction: the e-mail accounts' and the
// proxies' passwords (protected or, in older stores, plain), and any other value stored protected,
// in whatever table and column. The caller compacts the file afterwards so no old page keeps them.
void BlankStoredSecrets(TObjectsStorage& aStore);

// What a campaign file gave: its campaigns, and how many of their results were left out.
struct TCampaignFileContents {
    std::vector<std::shared_ptr<TSearch>> Searches;
    int LeftOutResults = 0;
};

// The campaigns of aFileName, read from a private copy, for every user id the file holds, in
// store order; they belong to aServices' store but keep the file's ids (the caller renumbers).
// Their results and favourites pass the link rule of every searched ad (KeepWebResultsOnly).
// Raises ECampaignFileException for a newer store, ESQLiteException for a file that is no store.
TCampaignFileContents ReadCampaignFile(const QString& aFileName,
                                       std::shared_ptr<const TSearchServices> aServices,
                                       const QString& aLiveStoreFileName);

// Gives the results and favourites of the campaign aSearchID in aStore (a private copy of a campaign
// file, before its campaigns are read) the links a search keeps (TBaseSearchThread::KeptResultLink,
// against the page each was found on): a link the search makes absolute is stored absolute, and a
// row whose link then names no web page (javascript:, file: ...) is deleted, not remembered as
// deleted, as is a second row of the same link. How many rows went for their links. Results made
// from an e-mail address ("Import emails") stay as they are: they name no page at all.
int KeepWebResultsOnly(TObjectsStorage& aStore, qint32 aSearchID);
