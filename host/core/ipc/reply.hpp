#pragma once
// What a command answers the page: a JSON value, raw bytes (body chunks travel
// this way, never as JSON), or a failure text that rejects the page's promise.
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace noralux::ipc {

struct JsonReply {
  nlohmann::json value;
};
struct BytesReply {
  std::vector<std::uint8_t> bytes;
};
struct ErrorReply {
  std::string message;
};

using Reply = std::variant<JsonReply, BytesReply, ErrorReply>;

inline Reply json_reply(nlohmann::json value) {
  return JsonReply{std::move(value)};
}
inline Reply bytes_reply(std::vector<std::uint8_t> bytes) {
  return BytesReply{std::move(bytes)};
}
inline Reply error_reply(std::string message) {
  return ErrorReply{std::move(message)};
}

// Answers one invocation. Must be called exactly once, on the main thread.
using Responder = std::function<void(Reply)>;

// Runs a task on the main thread (the platform's event loop). Safe from any thread.
using PostToMain = std::function<void(std::function<void()>)>;

}  // namespace noralux::ipc
