// Addresses and redirect targets against the shipped scope. Whatever the scope
// lets through must lead to an allowed host and port, and must read the same way
// again from the text the transport reports as the address it fetched.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/acl/permissions.hpp"
#include "core/scope/url_scope.hpp"

namespace {

using noralux::scope::ParsedUrl;

const noralux::acl::PermissionTable& table() {
  static const auto shipped = noralux::acl::PermissionTable::shipped(
      {"https://api.noralux.example/api/v1", "https://api.github.example", "larklabs"});
  return shipped;
}

bool allowed_place(const ParsedUrl& url) {
  return (url.scheme() == "https" && url.host() == "api.noralux.example" && url.port() == 443) ||
         (url.scheme() == "http" && url.host() == "localhost" && url.port() == 8080) ||
         (url.scheme() == "https" && url.host() == "api.github.example" && url.port() == 443);
}

void check_allowed(const ParsedUrl& url) {
  if (!allowed_place(url))
    __builtin_trap();
  const auto again = ParsedUrl::parse(url.text());
  if (!again || again.value().host() != url.host() || again.value().port() != url.port() ||
      again.value().path() != url.path() || !table().http_scope().allows(again.value())) {
    __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto& scope = table().http_scope();
  if (const auto url = ParsedUrl::parse(text); url && scope.allows(url.value()))
    check_allowed(url.value());
  // The same text as a redirect's Location from each allowed starting point.
  static const ParsedUrl starts[] = {
      ParsedUrl::parse("https://api.noralux.example/api/v1/titles?page=2").value(),
      ParsedUrl::parse("http://localhost:8080/api/v1/media/1").value(),
      ParsedUrl::parse("https://api.github.example/repos/larklabs/noralux-releases/releases")
          .value(),
  };
  for (const auto& start : starts) {
    if (const auto next = noralux::scope::redirect_target(start, text, scope)) {
      check_allowed(next.value());
      if (start.scheme() == "https" && next.value().scheme() != "https")
        __builtin_trap();
    }
  }
  return 0;
}
