#include "core/http/ca_bundle.hpp"

// The bundle is linked in as read-only data, taken from Debian's
// ca-certificates at build time.
__asm__(
    ".section .rodata\n"
    ".balign 16\n"
    ".global noralux_ca_bundle_begin\n"
    "noralux_ca_bundle_begin:\n"
    ".incbin \"/etc/ssl/certs/ca-certificates.crt\"\n"
    ".global noralux_ca_bundle_end\n"
    "noralux_ca_bundle_end:\n"
    ".byte 0\n"
    ".previous\n");

extern "C" const char noralux_ca_bundle_begin[];
extern "C" const char noralux_ca_bundle_end[];

namespace noralux::http {

std::string_view builtin_ca_bundle() {
  return std::string_view(
      noralux_ca_bundle_begin,
      static_cast<std::size_t>(noralux_ca_bundle_end - noralux_ca_bundle_begin));
}

}  // namespace noralux::http
