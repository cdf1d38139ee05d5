/*
 * Fills a page script template with the per-launch invoke key, rendered as Z85 text, and the OS
 * name, by plain text substitution.
 */
#include "core/bridge/bridge_script.hpp"

#include "core/bridge/z85.hpp"

namespace noralux::bridge {
namespace {

void replace_all(std::string& text, std::string_view placeholder, std::string_view value) {
  // Searching again only after the inserted value means a value that itself contains the
  // placeholder is never rescanned, so the loop ends; a template without the placeholder comes
  // back unchanged.
  for (std::size_t at = text.find(placeholder); at != std::string::npos;
       at = text.find(placeholder, at + value.size())) {
    text.replace(at, placeholder.size(), value);
  }
}

}  // namespace

std::string render_invoke_key(const InvokeKeyBytes& bytes) {
  // 16 bytes is a multiple of 4, so encoding cannot fail.
  return *z85_encode(bytes);
}

std::string build_bridge_script(std::string_view script_template, std::string_view invoke_key,
                                std::string_view os_name) {
  std::string script(script_template);
  replace_all(script, "__NORALUX_INVOKE_KEY__", invoke_key);
  replace_all(script, "__NORALUX_OS_NAME__", os_name);
  return script;
}

}  // namespace noralux::bridge
