// The service's tables and the demo data that fills them.
#pragma once

#include <stop_token>
#include <string>

#include "sqlite.hpp"

namespace noralux::service {

void create_schema(Database& db);

// Empties every table and fills them with the demo catalogue, users, channels,
// plans, comments and releases. Runs in one transaction. False, with nothing written,
// when a stop is requested on `stop` while the passwords are being hashed.
bool seed_demo_data(Database& db, std::stop_token stop = {});

struct DemoAccount {
  const char* role;
  const char* name;
  const char* email;
  const char* password;
};

// The accounts a person can sign in with; printed at start and in the README.
const DemoAccount* demo_accounts_begin();
const DemoAccount* demo_accounts_end();

// Reads a setting; `fallback` when it is missing.
std::string read_setting(Database& db, const std::string& key, const std::string& fallback);
void write_setting(Database& db, const std::string& key, const std::string& value);

}  // namespace noralux::service
