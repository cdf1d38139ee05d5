#pragma once
// One command message from a page, as the platform layer parsed it.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace noralux::ipc {

// Identifies one loaded document of one web view. A reload or navigation gets a
// new id; resources a page created (HTTP request and body ids) die with it.
using PageId = std::uint64_t;

struct Invocation {
  std::string command;                             // "set_access_token", "plugin:http|fetch", ...
  nlohmann::json args = nlohmann::json::object();  // the JSON arguments (an object, normally)
  std::vector<std::uint8_t> raw_body;  // set instead of args when the page sent raw bytes
  bool has_raw_body = false;
  std::optional<std::string> invoke_key;  // as the page sent it; missing when absent
  std::string window_label;               // "main" for the main window
  std::string page_origin;                // "scheme://host[:port]" of the calling document
  PageId page = 0;
};

}  // namespace noralux::ipc
