/*
 * Creates the service's database tables and reads and writes single key/value settings.
 * create_schema runs one script made only of CREATE ... IF NOT EXISTS statements. A database that
 * already has the tables keeps them and their rows untouched, so a changed column list here does
 * not reach an existing table. read_setting and write_setting use the settings table from that
 * script, so create_schema must run on a database before either of them.
 */
#include "schema.hpp"

namespace noralux::service {

// Many foreign keys carry ON DELETE CASCADE. Deleting a user removes its tokens, favorites,
// collections, comments, payments, purchases and subscription. Deleting a title removes its files
// and, through them, their subtitles. Deleting a comment removes its replies. Genre and person
// references have no cascade.
void create_schema(Database& db) {
  // users.email is unique without regard to case, so two addresses differing only in letter case
  // collide. subscriptions has user_id as its key, which allows at most one row per user.
  // files.archive is the flag the media routes compare against the address prefix. releases.draft
  // decides both a null published_at in the listing and whether installers can be downloaded.
  db.exec(R"sql(
CREATE TABLE IF NOT EXISTS settings (key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS users (
  id INTEGER PRIMARY KEY, name TEXT NOT NULL, email TEXT NOT NULL UNIQUE COLLATE NOCASE,
  password_hash TEXT, role TEXT NOT NULL DEFAULT 'user', created_at INTEGER NOT NULL,
  email_verified_at INTEGER);
CREATE TABLE IF NOT EXISTS tokens (
  digest TEXT PRIMARY KEY, user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  device_name TEXT NOT NULL, created_at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS genres (slug TEXT PRIMARY KEY, name TEXT NOT NULL, position INTEGER);
CREATE TABLE IF NOT EXISTS titles (
  id INTEGER PRIMARY KEY, slug TEXT NOT NULL UNIQUE, type TEXT NOT NULL, title TEXT NOT NULL,
  persian_title TEXT, original_title TEXT, tagline TEXT, overview TEXT, release_date TEXT,
  year INTEGER, duration_minutes INTEGER, imdb_rating REAL, imdb_votes INTEGER, age_rating TEXT,
  has_dub INTEGER NOT NULL DEFAULT 0, has_sub INTEGER NOT NULL DEFAULT 0,
  top250 INTEGER NOT NULL DEFAULT 0, published_at INTEGER NOT NULL, search_text TEXT NOT NULL,
  downloads TEXT NOT NULL DEFAULT '[]');
CREATE TABLE IF NOT EXISTS title_genres (
  title_id INTEGER NOT NULL REFERENCES titles(id) ON DELETE CASCADE,
  genre_slug TEXT NOT NULL REFERENCES genres(slug), position INTEGER,
  PRIMARY KEY (title_id, genre_slug));
CREATE TABLE IF NOT EXISTS title_countries (
  title_id INTEGER NOT NULL REFERENCES titles(id) ON DELETE CASCADE, country TEXT NOT NULL,
  position INTEGER, PRIMARY KEY (title_id, country));
CREATE TABLE IF NOT EXISTS people (
  id INTEGER PRIMARY KEY, slug TEXT NOT NULL UNIQUE, name TEXT NOT NULL, original_name TEXT);
CREATE TABLE IF NOT EXISTS title_people (
  title_id INTEGER NOT NULL REFERENCES titles(id) ON DELETE CASCADE,
  person_id INTEGER NOT NULL REFERENCES people(id), role TEXT NOT NULL, character_name TEXT,
  position INTEGER);
CREATE TABLE IF NOT EXISTS files (
  id TEXT PRIMARY KEY, title_id INTEGER NOT NULL REFERENCES titles(id) ON DELETE CASCADE,
  clip TEXT NOT NULL, file_name TEXT NOT NULL, archive INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS subtitles (
  id TEXT PRIMARY KEY, file_id TEXT NOT NULL REFERENCES files(id) ON DELETE CASCADE,
  language TEXT NOT NULL, label TEXT NOT NULL, is_default INTEGER NOT NULL DEFAULT 0,
  offset_ms INTEGER NOT NULL DEFAULT 0, position INTEGER);
CREATE TABLE IF NOT EXISTS favorites (
  user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  title_id INTEGER NOT NULL REFERENCES titles(id) ON DELETE CASCADE,
  created_at INTEGER NOT NULL, PRIMARY KEY (user_id, title_id));
CREATE TABLE IF NOT EXISTS collections (
  id INTEGER PRIMARY KEY, user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  name TEXT NOT NULL, kind TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS collection_items (
  collection_id INTEGER NOT NULL REFERENCES collections(id) ON DELETE CASCADE,
  title_id INTEGER NOT NULL REFERENCES titles(id) ON DELETE CASCADE, note TEXT,
  position INTEGER);
CREATE TABLE IF NOT EXISTS slides (
  id INTEGER PRIMARY KEY, title_id INTEGER NOT NULL REFERENCES titles(id) ON DELETE CASCADE,
  position INTEGER);
CREATE TABLE IF NOT EXISTS categories (
  key TEXT PRIMARY KEY, title TEXT NOT NULL, default_title TEXT NOT NULL, kind TEXT NOT NULL,
  type TEXT NOT NULL, collection TEXT, genre TEXT, year_from INTEGER, year_to INTEGER,
  sort TEXT NOT NULL, with_image INTEGER NOT NULL DEFAULT 1, position INTEGER);
CREATE TABLE IF NOT EXISTS live_categories (
  id INTEGER PRIMARY KEY, slug TEXT NOT NULL UNIQUE, name TEXT NOT NULL, position INTEGER);
CREATE TABLE IF NOT EXISTS live_channels (
  id INTEGER PRIMARY KEY, slug TEXT NOT NULL UNIQUE, name TEXT NOT NULL, country_code TEXT,
  is_featured INTEGER NOT NULL DEFAULT 0, search_text TEXT NOT NULL, position INTEGER);
CREATE TABLE IF NOT EXISTS live_channel_categories (
  channel_id INTEGER NOT NULL REFERENCES live_channels(id) ON DELETE CASCADE,
  category_id INTEGER NOT NULL REFERENCES live_categories(id) ON DELETE CASCADE,
  PRIMARY KEY (channel_id, category_id));
CREATE TABLE IF NOT EXISTS live_streams (
  id TEXT PRIMARY KEY, channel_id INTEGER NOT NULL REFERENCES live_channels(id) ON DELETE CASCADE,
  quality TEXT, label TEXT, is_primary INTEGER NOT NULL DEFAULT 0, source TEXT NOT NULL,
  position INTEGER);
CREATE TABLE IF NOT EXISTS comments (
  id INTEGER PRIMARY KEY, title_id INTEGER NOT NULL REFERENCES titles(id) ON DELETE CASCADE,
  user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  parent_id INTEGER REFERENCES comments(id) ON DELETE CASCADE, body TEXT NOT NULL,
  is_spoiler INTEGER NOT NULL DEFAULT 0, is_anonymous INTEGER NOT NULL DEFAULT 0,
  status TEXT NOT NULL, created_at INTEGER NOT NULL, moderated_at INTEGER);
CREATE TABLE IF NOT EXISTS plans (
  id TEXT PRIMARY KEY, name TEXT NOT NULL, duration_months INTEGER NOT NULL,
  price_irr INTEGER NOT NULL, price_usd_cents INTEGER NOT NULL, is_active INTEGER NOT NULL,
  position INTEGER);
CREATE TABLE IF NOT EXISTS gateways (
  driver TEXT PRIMARY KEY, name TEXT NOT NULL, currency TEXT NOT NULL, position INTEGER);
CREATE TABLE IF NOT EXISTS payments (
  id TEXT PRIMARY KEY, user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  plan_id TEXT NOT NULL, plan_name TEXT NOT NULL, duration_months INTEGER NOT NULL,
  amount_irr INTEGER NOT NULL, amount_usd_cents INTEGER, currency TEXT NOT NULL,
  gateway TEXT NOT NULL, status TEXT NOT NULL, reference_id TEXT, paid_at INTEGER,
  created_at INTEGER NOT NULL, return_url TEXT NOT NULL, page_key_digest TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS purchases (
  id INTEGER PRIMARY KEY, user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  payment_id TEXT, plan_name TEXT NOT NULL, duration_months INTEGER NOT NULL,
  gateway_name TEXT NOT NULL, amount_irr INTEGER NOT NULL, amount_usd_cents INTEGER,
  currency TEXT NOT NULL, reference_id TEXT, purchased_at INTEGER NOT NULL,
  starts_at INTEGER NOT NULL, ends_at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS subscriptions (
  user_id INTEGER PRIMARY KEY REFERENCES users(id) ON DELETE CASCADE,
  starts_at INTEGER NOT NULL, ends_at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS releases (
  id INTEGER PRIMARY KEY, version TEXT NOT NULL, name TEXT NOT NULL, notes TEXT NOT NULL,
  draft INTEGER NOT NULL DEFAULT 0, prerelease INTEGER NOT NULL DEFAULT 0,
  published_at INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS comments_by_title ON comments(title_id, parent_id, status);
CREATE INDEX IF NOT EXISTS files_by_title ON files(title_id);
)sql");
}

// Returns the stored value for `key`, or `fallback` when scalar_text yields nothing. Because value
// is NOT NULL, a stored row is returned even when it holds an empty string.
std::string read_setting(Database& db, const std::string& key, const std::string& fallback) {
  return db.scalar_text("SELECT value FROM settings WHERE key = ?", key).value_or(fallback);
}

// Inserts or updates in one statement: an existing key keeps its row and takes the new value
// (excluded.value is the value just offered). Writing signing_key twice leaves one row holding the
// second value.
void write_setting(Database& db, const std::string& key, const std::string& value) {
  db.run(
      "INSERT INTO settings (key, value) VALUES (?, ?) "
      "ON CONFLICT(key) DO UPDATE SET value = excluded.value",
      key, value);
}

}  // namespace noralux::service
