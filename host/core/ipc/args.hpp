#pragma once
// Argument decoding with the replies the page expects for calls that never
// reach a command body.
#include <optional>
#include <string>
#include <string_view>

#include "core/ipc/invocation.hpp"
#include "core/result.hpp"

namespace noralux::ipc {

// "command {} missing required key {}"
std::string missing_key_text(std::string_view command, std::string_view key);
// "invalid args `{}` for command `{}`: {}"
std::string invalid_args_text(std::string_view key, std::string_view command,
                              std::string_view reason);

// A required text argument.
Result<std::string> require_string(const Invocation& call, std::string_view key);
// A required boolean argument.
Result<bool> require_bool(const Invocation& call, std::string_view key);
// A required unsigned integer argument (ids).
Result<std::uint64_t> require_uint(const Invocation& call, std::string_view key);
// A required argument of any JSON type (objects the command decodes itself).
Result<nlohmann::json> require_value(const Invocation& call, std::string_view key);

}  // namespace noralux::ipc
