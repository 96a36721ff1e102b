// Store files for the tests: the shipped template, and stores laid out as older program versions
// left them, built with the SQLite layer itself.
#pragma once

#include "uSQLite.h"

#include <QFile>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>
#include <optional>

namespace storetest {

// The template store the build makes from the schema script.
inline QString TemplateStorePath() {
    return QStringLiteral(QV_BUILD_DIR "/data/object_storage.cur");
}

inline void CopyTemplateStore(const QString& aTarget) {
    QFile::remove(aTarget);
    ASSERT_TRUE(QFile::copy(TemplateStorePath(), aTarget))
        << "The template store is missing; build the target qv_template_store: "
        << TemplateStorePath().toStdString();
    QFile::setPermissions(aTarget, QFile::permissions(aTarget) | QFile::WriteOwner);
}

// The layout of a store as a given version left it. Without a version the file has no
// "global_props" at all. The forced-step tables follow the version unless set.
struct TLegacyLayout {
    std::optional<QStringList> Versions; // rows named 'version'
    int VersionNumber = 0;               // what the rows mean: 736 for "7.36"; 0 with no global_props
    std::optional<bool> HasProxies;
    std::optional<bool> HasAutoReply;
    std::optional<bool> HasCampaignName;
    bool HasEntries = true;
};

inline void BuildLegacyStore(const QString& aFileName, const TLegacyLayout& aLayout) {
    QFile::remove(aFileName);
    TSQLiteDatabase db(aFileName, TSQLiteDatabase::TOpenMode::ReadWriteCreate);
    const int v = aLayout.Versions ? aLayout.VersionNumber : 0;
    const bool versioned = aLayout.Versions.has_value();
    // Unversioned files are fresh templates of the current layout without "description" (which the
    // opening adds together with "global_props"), apart from the forced-step tables.
    const bool current = !versioned;
    db.ExecSQL(QStringLiteral(
        "CREATE TABLE objects (id INTEGER PRIMARY KEY, parent_id INTEGER, type TEXT, data TEXT);"
        "CREATE TABLE props (id INTEGER PRIMARY KEY, object_id INTEGER, name TEXT, value TEXT);"));
    if (aLayout.HasEntries) {
        db.ExecSQL(
            QStringLiteral("CREATE TABLE entries (search_id INTEGER, type TEXT, site INTEGER, date_str TEXT, "
                           "name TEXT, price TEXT, location TEXT, category TEXT, link TEXT, has_image TEXT, "
                           "visited TEXT, new TEXT, location_id INTEGER);"));
        if (versioned) {
            db.ExecSQL(QStringLiteral("ALTER TABLE entries ADD COLUMN description TEXT;"));
        }
        if (current || v >= 736) {
            db.ExecSQL(QStringLiteral("ALTER TABLE entries ADD COLUMN replied TEXT;"));
        }
        if (current || v >= 826) {
            db.ExecSQL(QStringLiteral("ALTER TABLE entries ADD COLUMN image_url TEXT;"
                                      "ALTER TABLE entries ADD COLUMN original_image BLOB;"
                                      "ALTER TABLE entries ADD COLUMN resized_image BLOB;"));
        }
        if (current || v >= 883) {
            db.ExecSQL(QStringLiteral("ALTER TABLE entries ADD COLUMN props TEXT;"));
        }
        if (current || v >= 1215) {
            db.ExecSQL(QStringLiteral("ALTER TABLE entries ADD COLUMN search_url TEXT;"));
        }
    }
    if (versioned) {
        db.ExecSQL(
            QStringLiteral("CREATE TABLE global_props (id INTEGER PRIMARY KEY, name TEXT, value TEXT);"));
        for (const QString& version : *aLayout.Versions) {
            auto insert =
                db.Prepare(QStringLiteral("INSERT INTO global_props (name, value) VALUES ('version', ?1)"));
            insert.BindText(1, version);
            insert.Exec();
        }
    }
    if (current || v > 800) {
        db.ExecSQL(
            QStringLiteral("CREATE TABLE email_reply_history (id INTEGER PRIMARY KEY, user_id NUMERIC, "
                           "timestamp NUMERIC, source TEXT, dest TEXT, msg_subject TEXT, msg_body TEXT, "
                           "ad_url TEXT);"));
        if (aLayout.HasCampaignName.value_or(current || v >= 1042)) {
            db.ExecSQL(QStringLiteral("ALTER TABLE email_reply_history ADD COLUMN campaign_name TEXT;"));
        }
    }
    if (aLayout.HasAutoReply.value_or(current || v >= 1045)) {
        db.ExecSQL(QStringLiteral(
            "CREATE TABLE auto_reply (id INTEGER PRIMARY KEY, userId NUMERIC, searchId NUMERIC, "
            "entryUrl TEXT, messageId TEXT);"));
    }
    if (aLayout.HasProxies.value_or(current || v >= 1062)) {
        db.ExecSQL(QStringLiteral(
            "CREATE TABLE proxies (id TEXT, isEnabled TEXT, type NUMERIC, host TEXT, port NUMERIC, "
            "isAuthEnabled TEXT, authUsername TEXT, authPassword TEXT, isHttpEnabled TEXT, "
            "isSmtpEnabled TEXT, status NUMERIC, httpException TEXT, smtpException TEXT);"));
    }
    if ((current || v >= 1080) && aLayout.HasEntries) {
        db.ExecSQL(QStringLiteral("CREATE INDEX idx_props_object_id ON props(object_id ASC);"
                                  "CREATE INDEX idx_props_name ON props(name ASC);"
                                  "CREATE INDEX idx_entries_search_id ON entries(search_id ASC);"
                                  "CREATE INDEX idx_entries_type ON entries(type ASC);"));
    }
    // A little user data, so an upgrade can be seen to keep it.
    db.ExecSQL(QStringLiteral("INSERT INTO objects (parent_id, type, data) VALUES (-1, 'search', 'kept');"
                              "INSERT INTO props (object_id, name, value) VALUES (1, 'name', 'kept');"));
}

// One integer from fixed SQL text.
inline qint64 ScalarInt(TSQLiteDatabase& aDb, const QString& aSql) {
    auto query = aDb.Prepare(aSql);
    return query.Step() ? query.ColumnInt(0) : -1;
}

inline QStringList VersionRows(TSQLiteDatabase& aDb) {
    QStringList rows;
    if (!aDb.TableExists(QStringLiteral("global_props"))) {
        return rows;
    }
    auto query =
        aDb.Prepare(QStringLiteral("SELECT value FROM global_props WHERE name = 'version' ORDER BY id"));
    while (query.Step()) {
        rows << query.ColumnText(0);
    }
    return rows;
}

} // namespace storetest
