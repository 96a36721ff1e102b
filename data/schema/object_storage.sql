-- The template object store installed with the program and copied into the user's data folder
-- at first start. The program opens only an existing, non-empty store and upgrades it by the
-- version rows in global_props, so this template is made at the current version with every table
-- the upgrade would otherwise add.

-- The object tree: typed objects with a parent, and their name=value properties.
CREATE TABLE objects (id INTEGER PRIMARY KEY, parent_id INTEGER, type TEXT, data TEXT);
-- value holds text, or a blob for image data of the older entry form.
CREATE TABLE props (id INTEGER PRIMARY KEY, object_id INTEGER, name TEXT, value TEXT);

-- Search results, favourites and deleted results of every search.
CREATE TABLE entries (search_id INTEGER, type TEXT, site INTEGER, search_url TEXT, date_str TEXT,
                      name TEXT, price TEXT, location TEXT, category TEXT, link TEXT, has_image TEXT,
                      visited TEXT, new TEXT, location_id INTEGER, description TEXT, replied TEXT,
                      image_url TEXT, original_image BLOB, resized_image BLOB, props TEXT);

CREATE TABLE global_props (id INTEGER PRIMARY KEY, name TEXT, value TEXT);
CREATE TABLE email_reply_history (id INTEGER PRIMARY KEY, user_id NUMERIC, timestamp NUMERIC, source TEXT, dest TEXT, msg_subject TEXT, msg_body TEXT, ad_url TEXT);
ALTER TABLE email_reply_history ADD COLUMN campaign_name TEXT;
CREATE TABLE auto_reply (id INTEGER PRIMARY KEY, userId NUMERIC, searchId NUMERIC, entryUrl TEXT, messageId TEXT);
CREATE TABLE proxies (id TEXT, isEnabled TEXT, type NUMERIC, host TEXT, port NUMERIC, isAuthEnabled TEXT, authUsername TEXT, authPassword TEXT, isHttpEnabled TEXT, isSmtpEnabled TEXT, status NUMERIC, httpException TEXT, smtpException TEXT);

CREATE INDEX idx_props_object_id ON props(object_id ASC);
CREATE INDEX idx_props_name ON props(name ASC);
CREATE INDEX idx_entries_search_id ON entries(search_id ASC);
CREATE INDEX idx_entries_type ON entries(type ASC);
-- Not one of the upgrade's indexes: it makes the per-object lookup of one property by name (every
-- property read and write) a single index search instead of a scan of the object's properties.
CREATE INDEX idx_props_object_id_name ON props(object_id ASC, name ASC);

INSERT INTO global_props (name, value) VALUES ('version', '12.61');
