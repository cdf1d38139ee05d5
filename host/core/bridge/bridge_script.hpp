#pragma once
// The per-launch invoke key and the script injected into the main window's pages.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace noralux::bridge {

using InvokeKeyBytes = std::array<std::uint8_t, 16>;

// The 16 random bytes rendered as 20 Z85 characters.
std::string render_invoke_key(const InvokeKeyBytes& bytes);

// Substitutes every "__NORALUX_INVOKE_KEY__" and "__NORALUX_OS_NAME__" in the
// template. The key is Z85 and the OS name a fixed word, so neither needs escaping
// inside a JavaScript string literal.
std::string build_bridge_script(std::string_view script_template, std::string_view invoke_key,
                                std::string_view os_name);

}  // namespace noralux::bridge
