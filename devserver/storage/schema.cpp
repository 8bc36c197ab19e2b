/*
 * Supplies the table and index definitions that Database::open executes one after another. Each
 * entry holds a single statement, since the SQLite driver executes one per call, and an index
 * comes after the table it covers. Adjacent literals are joined by the compiler: a comma ends a
 * statement, and continuation pieces start with a space so that words do not run together. IF NOT
 * EXISTS makes the list repeatable on a file that already has its tables, and leaves their rows
 * alone.
 */
#include "schema.h"

namespace kestalunid::devserver {

// Several rules are enforced by the keys rather than by code. In messages, a second row with chat
// "c1", sender "u1" and client id "7" is refused, while sender "u2" may use "7" there too. In
// reactions, a user can add different emoji to a message but not the same one twice. Usernames
// differing only in ASCII case collide. UNIQUE columns that allow NULL, such as email and
// direct_key, accept any number of NULLs. REFERENCES takes effect because open turns foreign_keys
// on: a session needs an existing user, and a user with sessions cannot be deleted.
const std::vector<const char *> &schemaStatements()
{
    // Times are microseconds since the epoch. Tokens and codes are kept only as SHA-256.
    static const std::vector<const char *> statements = {
        "CREATE TABLE IF NOT EXISTS users (id TEXT PRIMARY KEY, email TEXT UNIQUE, username TEXT UNIQUE COLLATE NOCASE,"
        " display_name TEXT NOT NULL DEFAULT '', avatar_url TEXT, bio TEXT NOT NULL DEFAULT '', is_bot INTEGER NOT NULL DEFAULT 0,"
        " is_admin INTEGER NOT NULL DEFAULT 0, suspended_at INTEGER, suspension_reason TEXT, last_seen_at INTEGER,"
        " created_at INTEGER NOT NULL)",
        "CREATE TABLE IF NOT EXISTS email_codes (email TEXT PRIMARY KEY, code_hash TEXT NOT NULL, expires_at INTEGER NOT NULL,"
        " attempts INTEGER NOT NULL DEFAULT 0, sent_at INTEGER NOT NULL)",
        "CREATE TABLE IF NOT EXISTS sessions (id TEXT PRIMARY KEY, user_id TEXT NOT NULL REFERENCES users(id),"
        " device_name TEXT, platform TEXT NOT NULL DEFAULT '', access_hash TEXT NOT NULL UNIQUE, access_expires_at INTEGER NOT NULL,"
        " refresh_hash TEXT NOT NULL UNIQUE, refresh_expires_at INTEGER NOT NULL, public_key TEXT, created_at INTEGER NOT NULL,"
        " last_active_at INTEGER NOT NULL, revoked_at INTEGER)",
        "CREATE INDEX IF NOT EXISTS sessions_user ON sessions(user_id)",
        "CREATE TABLE IF NOT EXISTS chats (id TEXT PRIMARY KEY, type TEXT NOT NULL, title TEXT NOT NULL DEFAULT '',"
        " description TEXT NOT NULL DEFAULT '', avatar_url TEXT, direct_key TEXT UNIQUE, created_by TEXT,"
        " created_at INTEGER NOT NULL, updated_at INTEGER NOT NULL, deleted_at INTEGER)",
        "CREATE TABLE IF NOT EXISTS members (chat_id TEXT NOT NULL REFERENCES chats(id), user_id TEXT NOT NULL REFERENCES users(id),"
        " role TEXT NOT NULL DEFAULT 'member', joined_at INTEGER NOT NULL, archived_at INTEGER, pinned_at INTEGER,"
        " hidden_before INTEGER, last_read_at INTEGER NOT NULL DEFAULT 0, hidden INTEGER NOT NULL DEFAULT 0,"
        " PRIMARY KEY (chat_id, user_id))",
        "CREATE INDEX IF NOT EXISTS members_user ON members(user_id)",
        "CREATE TABLE IF NOT EXISTS messages (id TEXT PRIMARY KEY, chat_id TEXT NOT NULL REFERENCES chats(id),"
        " sender_id TEXT NOT NULL, client_id TEXT NOT NULL, type TEXT NOT NULL, text TEXT NOT NULL DEFAULT '',"
        " encryption TEXT, attachment TEXT, reply_to_id TEXT, forwarded_from_id TEXT, reply_markup TEXT,"
        " created_at INTEGER NOT NULL, edited_at INTEGER, deleted_at INTEGER, pinned_at INTEGER,"
        " UNIQUE (chat_id, sender_id, client_id))",
        "CREATE INDEX IF NOT EXISTS messages_chat_time ON messages(chat_id, created_at)",
        "CREATE TABLE IF NOT EXISTS hidden_messages (user_id TEXT NOT NULL, message_id TEXT NOT NULL, PRIMARY KEY (user_id, message_id))",
        "CREATE TABLE IF NOT EXISTS reactions (message_id TEXT NOT NULL, user_id TEXT NOT NULL, emoji TEXT NOT NULL,"
        " created_at INTEGER NOT NULL, PRIMARY KEY (message_id, user_id, emoji))",
        "CREATE TABLE IF NOT EXISTS contacts (owner_id TEXT NOT NULL, user_id TEXT NOT NULL, created_at INTEGER NOT NULL,"
        " PRIMARY KEY (owner_id, user_id))",
        "CREATE TABLE IF NOT EXISTS blocks (owner_id TEXT NOT NULL, user_id TEXT NOT NULL, created_at INTEGER NOT NULL,"
        " PRIMARY KEY (owner_id, user_id))",
        "CREATE TABLE IF NOT EXISTS reports (id TEXT PRIMARY KEY, reporter_id TEXT NOT NULL, user_id TEXT NOT NULL,"
        " reason TEXT NOT NULL, details TEXT NOT NULL, created_at INTEGER NOT NULL)",
        "CREATE TABLE IF NOT EXISTS chat_keys (chat_id TEXT NOT NULL, key_version INTEGER NOT NULL, created_by_session TEXT NOT NULL,"
        " created_at INTEGER NOT NULL, PRIMARY KEY (chat_id, key_version))",
        "CREATE TABLE IF NOT EXISTS key_envelopes (chat_id TEXT NOT NULL, key_version INTEGER NOT NULL, recipient_session_id TEXT NOT NULL,"
        " ephemeral_public_key TEXT NOT NULL, nonce TEXT NOT NULL, ciphertext TEXT NOT NULL, mac TEXT NOT NULL,"
        " PRIMARY KEY (chat_id, key_version, recipient_session_id))",
        "CREATE TABLE IF NOT EXISTS calls (id TEXT PRIMARY KEY, chat_id TEXT NOT NULL, initiated_by TEXT NOT NULL, kind TEXT NOT NULL,"
        " status TEXT NOT NULL, created_at INTEGER NOT NULL, answered_at INTEGER, ended_at INTEGER, ended_reason TEXT)",
        "CREATE TABLE IF NOT EXISTS call_participants (call_id TEXT NOT NULL, user_id TEXT NOT NULL, state TEXT NOT NULL,"
        " joined_at INTEGER, left_at INTEGER, PRIMARY KEY (call_id, user_id))",
        "CREATE TABLE IF NOT EXISTS uploads (id TEXT PRIMARY KEY, owner_id TEXT NOT NULL, name TEXT NOT NULL, mime_type TEXT NOT NULL,"
        " size INTEGER NOT NULL, created_at INTEGER NOT NULL)",
        "CREATE TABLE IF NOT EXISTS qr_logins (id TEXT PRIMARY KEY, secret_hash TEXT NOT NULL, device_name TEXT NOT NULL,"
        " platform TEXT NOT NULL, created_at INTEGER NOT NULL, expires_at INTEGER NOT NULL, approved_by TEXT, claimed_at INTEGER)",
        "CREATE TABLE IF NOT EXISTS push_devices (token TEXT PRIMARY KEY, user_id TEXT NOT NULL, platform TEXT NOT NULL,"
        " locale TEXT NOT NULL, created_at INTEGER NOT NULL)",
    };
    // The list is built on the first call and lives until the process ends, so the reference stays
    // valid. Editing a CREATE TABLE text affects only files that lack the table: on an existing
    // one the statement does nothing, so a new column would not appear there without a separate
    // ALTER TABLE.
    return statements;
}

} // namespace kestalunid::devserver
