/*
 * Reads typed arguments from an Invocation and builds the error texts for arguments that are
 * missing or of the wrong type. Each require_ function uses lookup to check that the key is
 * present, then checks the JSON type. On a mismatch it wraps describe's wording in
 * invalid_args_text.
 */
#include "core/ipc/args.hpp"

namespace noralux::ipc {
namespace {

// How the decoder names what it found, for the "invalid args" reason.
std::string describe(const nlohmann::json& value) {
  // Strings are shown through dump, so they keep their quotes. A full message reads: invalid args
  // `id` for command `x`: invalid type: string "7", expected u32.
  switch (value.type()) {
    case nlohmann::json::value_t::null:
      return "null";
    case nlohmann::json::value_t::boolean:
      return "boolean `" + value.dump() + "`";
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
      return "integer `" + value.dump() + "`";
    case nlohmann::json::value_t::number_float:
      return "floating point `" + value.dump() + "`";
    case nlohmann::json::value_t::string:
      return "string " + value.dump();
    case nlohmann::json::value_t::array:
      return "sequence";
    case nlohmann::json::value_t::object:
      return "map";
    default:
      return "value";
  }
}

std::string invalid_type(const nlohmann::json& value, std::string_view expected) {
  return "invalid type: " + describe(value) + ", expected " + std::string(expected);
}

// The argument `key`, or the reply for a call that lacks it. Arguments sent as raw
// bytes have no keys.
Result<const nlohmann::json*> lookup(const Invocation& call, std::string_view key) {
  // For a raw-body call, or when args is not an object, the key is reported as missing rather than
  // as a type error.
  if (call.has_raw_body || !call.args.is_object()) {
    return Failure{missing_key_text(call.command, key)};
  }
  const auto it = call.args.find(key);
  if (it == call.args.end())
    return Failure{missing_key_text(call.command, key)};
  // The pointer points into call.args, so it stays valid only while the Invocation lives.
  return &*it;
}

}  // namespace

std::string missing_key_text(std::string_view command, std::string_view key) {
  return "command " + std::string(command) + " missing required key " + std::string(key);
}

std::string invalid_args_text(std::string_view key, std::string_view command,
                              std::string_view reason) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) +
         "`: " + std::string(reason);
}

Result<std::string> require_string(const Invocation& call, std::string_view key) {
  auto found = lookup(call, key);
  if (!found)
    return Failure{found.error()};
  const nlohmann::json& value = *found.value();
  if (!value.is_string()) {
    return Failure{invalid_args_text(key, call.command, invalid_type(value, "a string"))};
  }
  return value.get<std::string>();
}

Result<bool> require_bool(const Invocation& call, std::string_view key) {
  auto found = lookup(call, key);
  if (!found)
    return Failure{found.error()};
  const nlohmann::json& value = *found.value();
  if (!value.is_boolean()) {
    return Failure{invalid_args_text(key, call.command, invalid_type(value, "a boolean"))};
  }
  return value.get<bool>();
}

Result<std::uint64_t> require_uint(const Invocation& call, std::string_view key) {
  auto found = lookup(call, key);
  if (!found)
    return Failure{found.error()};
  const nlohmann::json& value = *found.value();
  // Unsigned JSON numbers pass as they are, and signed ones pass only when non-negative. Floats
  // such as 3.0 are refused even when they are whole.
  if (value.is_number_unsigned())
    return value.get<std::uint64_t>();
  if (value.is_number_integer() && value.get<std::int64_t>() >= 0) {
    return static_cast<std::uint64_t>(value.get<std::int64_t>());
  }
  return Failure{invalid_args_text(key, call.command, invalid_type(value, "u32"))};
}

Result<nlohmann::json> require_value(const Invocation& call, std::string_view key) {
  auto found = lookup(call, key);
  if (!found)
    return Failure{found.error()};
  // The json value is copied into the Result, so the caller keeps it after the call is gone.
  return *found.value();
}

}  // namespace noralux::ipc
