// Crafted addresses against the shipped scope, each checked two ways: the
// scope's verdict, and — for every address it lets through — where libcurl
// actually opens its connection when handed the checked handle. A verdict that
// says "allowed" while the connection goes anywhere but the allowed host and
// port is the fault these tables exist to catch.
#include <arpa/inet.h>
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/acl/permissions.hpp"
#include "core/scope/url_scope.hpp"

namespace noralux::scope {
namespace {

const acl::PermissionTable& table() {
  static const auto shipped = acl::PermissionTable::shipped(
      {"https://api.noralux.example/api/v1", "https://api.github.example", "larklabs"});
  return shipped;
}

// Where the allowed hosts are made to resolve, so no lookup leaves the machine.
constexpr const char* kApiAddress = "203.0.113.10";
constexpr const char* kGithubAddress = "203.0.113.20";
constexpr const char* kLoopback = "127.0.0.1";

struct Target {
  std::string address;
  int port = 0;
  bool operator==(const Target&) const = default;
};

curl_socket_t record_and_refuse(void* user, curlsocktype, curl_sockaddr* address) {
  auto& seen = *static_cast<std::vector<Target>*>(user);
  char text[INET6_ADDRSTRLEN] = {};
  if (address->family == AF_INET) {
    const auto* in = reinterpret_cast<const sockaddr_in*>(&address->addr);
    inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
    seen.push_back({text, ntohs(in->sin_port)});
  } else if (address->family == AF_INET6) {
    const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&address->addr);
    inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text);
    seen.push_back({text, ntohs(in6->sin6_port)});
  }
  return CURL_SOCKET_BAD;  // nothing is ever sent
}

// The addresses libcurl tries to connect to for this handle.
std::vector<Target> connection_targets(const ParsedUrl& url) {
  std::vector<Target> seen;
  const std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> easy(curl_easy_init(),
                                                                 &curl_easy_cleanup);
  curl_slist* resolve = nullptr;
  for (const std::string entry : {std::string("api.noralux.example:443:") + kApiAddress,
                                  std::string("api.github.example:443:") + kGithubAddress,
                                  std::string("localhost:8080:") + kLoopback}) {
    resolve = curl_slist_append(resolve, entry.c_str());
  }
  const std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> resolve_list(
      resolve, &curl_slist_free_all);
  CURL* e = easy.get();
  curl_easy_setopt(e, CURLOPT_CURLU, url.handle());
  curl_easy_setopt(e, CURLOPT_RESOLVE, resolve);
  curl_easy_setopt(e, CURLOPT_PROXY, "");
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, 2000L);
  curl_easy_setopt(e, CURLOPT_OPENSOCKETFUNCTION, &record_and_refuse);
  curl_easy_setopt(e, CURLOPT_OPENSOCKETDATA, &seen);
  curl_easy_perform(e);
  return seen;
}

// The one place each allowed host may lead.
Target expected_target(const ParsedUrl& url) {
  if (url.host() == "api.noralux.example")
    return {kApiAddress, 443};
  if (url.host() == "api.github.example")
    return {kGithubAddress, 443};
  return {kLoopback, 8080};
}

struct Case {
  std::string url;
  bool allowed;
};

void check(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    const auto parsed = ParsedUrl::parse(c.url);
    const bool allowed = parsed && table().http_scope().allows(parsed.value());
    EXPECT_EQ(allowed, c.allowed) << c.url;
    if (!allowed)
      continue;
    const auto targets = connection_targets(parsed.value());
    ASSERT_FALSE(targets.empty()) << c.url << " connected nowhere";
    for (const auto& target : targets) {
      EXPECT_EQ(target, expected_target(parsed.value()))
          << c.url << " connects to " << target.address << ":" << target.port;
    }
  }
}

// One allowed address taken apart, so each crafted form can be built from it.
struct Base {
  std::string scheme;     // "https"
  std::string host;       // "api.noralux.example"
  std::string port;       // ":8080" or ""
  std::string path;       // "/api/v1/titles"
  std::string own_port;   // the port it is reached on, written out
  bool any_path = false;  // the pattern admits every path on this host
  std::string url() const { return scheme + "://" + host + port + path; }
};

const std::vector<Base>& bases() {
  static const std::vector<Base> list = {
      {"https", "api.noralux.example", "", "/api/v1/titles", ":443", true},
      {"http", "localhost", ":8080", "/api/v1/titles", ":8080", true},
      {"https", "api.github.example", "", "/repos/larklabs/noralux-releases/releases", ":443",
       false},
  };
  return list;
}

std::string upper(std::string text) {
  for (auto& c : text)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// A crafted form of a base address and whether the scope must let it through.
struct Mutation {
  const char* what;
  std::function<Case(const Base&)> make;
};

const std::vector<Mutation>& mutations() {
  static const std::vector<Mutation> list = {
      {"as is",
       [](const Base& b) {
         return Case{b.url(), true};
       }},
      {"upper-case scheme",
       [](const Base& b) {
         return Case{upper(b.scheme) + "://" + b.host + b.port + b.path, true};
       }},
      {"upper-case host",
       [](const Base& b) {
         return Case{b.scheme + "://" + upper(b.host) + b.port + b.path, true};
       }},
      {"port written out",
       [](const Base& b) {
         return Case{b.scheme + "://" + b.host + b.own_port + b.path, true};
       }},
      {"another port",
       [](const Base& b) {
         return Case{b.scheme + "://" + b.host + ":8443" + b.path, false};
       }},
      {"port zero-padded",
       [](const Base& b) {
         return Case{b.scheme + "://" + b.host + ":0" + b.own_port.substr(1) + b.path, true};
       }},
      {"port out of range",
       [](const Base& b) {
         return Case{b.scheme + "://" + b.host + ":65536" + b.path, false};
       }},
      {"user name",
       [](const Base& b) {
         return Case{b.scheme + "://user@" + b.host + b.port + b.path, false};
       }},
      {"user and password",
       [](const Base& b) {
         return Case{b.scheme + "://user:pass@" + b.host + b.port + b.path, false};
       }},
      {"empty user info",
       [](const Base& b) {
         return Case{b.scheme + "://@" + b.host + b.port + b.path, false};
       }},
      {"allowed host as user name",
       [](const Base& b) {
         return Case{b.scheme + "://" + b.host + b.port + "@evil.test/", false};
       }},
      {"evil host as user name",
       [](const Base& b) {
         return Case{b.scheme + "://evil.test@" + b.host + b.port + b.path, false};
       }},
      {"backslash before user info",
       [](const Base& b) {
         return Case{b.scheme + "://" + b.host + b.port + "\\@evil.test" + b.path, false};
       }},
      {"backslashes for slashes",
       [](const Base& b) {
         return Case{b.scheme + ":\\\\" + b.host + b.port + b.path, false};
       }},
      {"backslash in the path",
       [](const Base& b) {
         return Case{b.scheme + "://" + b.host + b.port + b.path + "\\x", false};
       }},
      {"trailing dot",
       [](const Base& b) {
         return Case{b.scheme + "://" + b.host + "." + b.port + b.path, false};
       }},
      // Decoded to the very same host, both by browsers and by libcurl, which then
      // connects there: allowed, and the connection check below proves where it goes.
      {"percent-encoded letter",
       [](const Base& b) {
         return Case{b.scheme + "://%6" + std::string(1, "0123456789abcdef"[b.host[0] - 0x60]) +
                         b.host.substr(1) + b.port + b.path,
                     true};
       }},
      {"percent-encoded port colon",
       [](const Base& b) {
         return Case{b.scheme + "://" + b.host + "%3A" + b.own_port.substr(1) + b.path, false};
       }},
      {"Cyrillic look-alike letter",
       [](const Base& b) {
         // "а" (U+0430) in place of a Latin letter where the host has one.
         std::string host = b.host;
         const auto at = host.find('a');
         host.replace(at, 1, "\xD0\xB0");
         return Case{b.scheme + "://" + host + b.port + b.path, false};
       }},
      {"full-width letters",
       [](const Base& b) {
         std::string host;
         for (char c : b.host) {
           if (c >= 'a' && c <= 'z') {
             const unsigned code = 0xFF41 + static_cast<unsigned>(c - 'a');
             host += static_cast<char>(0xE0 | (code >> 12));
             host += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
             host += static_cast<char>(0x80 | (code & 0x3F));
           } else {
             host += c;
           }
         }
         return Case{b.scheme + "://" + host + b.port + b.path, false};
       }},
      {"ideographic full stop",
       [](const Base& b) {
         std::string host = b.host;
         if (const auto dot = host.find('.'); dot != std::string::npos)
           host.replace(dot, 1, "\xE3\x80\x82");
         else
           host += "\xE3\x80\x82";
         return Case{b.scheme + "://" + host + b.port + b.path, false};
       }},
      {"tab in the host",
       [](const Base& b) {
         return Case{
             b.scheme + "://" + b.host.substr(0, 3) + "\t" + b.host.substr(3) + b.port + b.path,
             false};
       }},
      {"newline at the end",
       [](const Base& b) {
         return Case{b.url() + "\n", false};
       }},
      {"leading space",
       [](const Base& b) {
         return Case{" " + b.url(), false};
       }},
      {"single-dot segment",
       [](const Base& b) {
         return Case{b.scheme + "://" + b.host + b.port + "/." + b.path, true};
       }},
      {"climbs back into the path",
       [](const Base& b) {
         return Case{b.scheme + "://" + b.host + b.port + "/x/.." + b.path, true};
       }},
      {"climbs out of the path",
       [](const Base& b) {
         return Case{b.scheme + "://" + b.host + b.port + b.path + "/../../../other", b.any_path};
       }},
      {"encoded dot-dot",
       [](const Base& b) {
         return Case{b.url() + "/%2e%2e/%2E%2E/other", false};
       }},
      {"mixed encoded dot-dot",
       [](const Base& b) {
         return Case{b.url() + "/.%2e/other", false};
       }},
      {"dot-dot behind encoded slashes",
       [](const Base& b) {
         return Case{b.url() + "%2F..%2F..%2Fother", false};
       }},
      {"query holding an at sign",
       [](const Base& b) {
         return Case{b.url() + "?next=@evil.test/", true};
       }},
      {"fragment holding an at sign",
       [](const Base& b) {
         return Case{b.url() + "#@evil.test/", true};
       }},
      {"fragment right after the host",
       [](const Base& b) {
         return Case{b.scheme + "://" + b.host + b.port + "#@evil.test/", b.any_path};
       }},
      {"query right after the host",
       [](const Base& b) {
         return Case{b.scheme + "://" + b.host + b.port + "?@evil.test/", b.any_path};
       }},
      {"the other scheme",
       [](const Base& b) {
         return Case{(b.scheme == "https" ? "http" : "https") + std::string("://") + b.host +
                         b.port + b.path,
                     false};
       }},
      {"websocket scheme",
       [](const Base& b) {
         return Case{"ws://" + b.host + b.port + b.path, false};
       }},
      {"loopback address instead of the name",
       [](const Base& b) {
         return Case{b.scheme + "://127.0.0.1" + b.port + b.path, false};
       }},
      {"IPv6 loopback",
       [](const Base& b) {
         return Case{b.scheme + "://[::1]" + b.port + b.path, false};
       }},
      {"decimal address",
       [](const Base& b) {
         return Case{b.scheme + "://2130706433" + b.port + b.path, false};
       }},
      {"allowed host as a prefix",
       [](const Base& b) {
         return Case{b.scheme + "://" + b.host + ".evil.test" + b.port + b.path, false};
       }},
      {"allowed host as a suffix",
       [](const Base& b) {
         return Case{b.scheme + "://evil" + b.host + b.port + b.path, false};
       }},
      {"subdomain",
       [](const Base& b) {
         return Case{b.scheme + "://sub." + b.host + b.port + b.path, false};
       }},
      {"doubled leading slash",
       [](const Base& b) {
         return Case{b.scheme + "://" + b.host + b.port + "/" + b.path, b.any_path};
       }},
      {"encoded slash",
       [](const Base& b) {
         std::string path = b.path;
         path.replace(path.rfind('/'), 1, "%2F");
         return Case{b.scheme + "://" + b.host + b.port + path, b.any_path};
       }},
      {"encoded NUL",
       [](const Base& b) {
         return Case{b.url() + "/%00", false};
       }},
  };
  return list;
}

TEST(ScopeAddresses, CraftedFormsOfEachAllowedAddress) {
  std::vector<Case> cases;
  for (const auto& base : bases()) {
    for (const auto& mutation : mutations()) {
      cases.push_back(mutation.make(base));
    }
  }
  ASSERT_GE(cases.size(), 135u);
  check(cases);
}

TEST(ScopeAddresses, AddressesCraftedOneByOne) {
  check({
      // The release listing: only that repository's releases.
      {"https://api.github.example/repos/larklabs/noralux-releases/releases?per_page=20", true},
      {"https://api.github.example/repos/larklabs/noralux-releases/releases/latest", true},
      {"https://api.github.example/repos/larklabs/noralux-releases/releases/./latest", true},
      {"https://api.github.example/repos/larklabs/noralux-releases/release", false},
      {"https://api.github.example/repos/larklabs/noralux-releases", false},
      {"https://api.github.example/repos/larklabs/other/releases", false},
      {"https://api.github.example/repos/LARKLABS/noralux-releases/releases", false},
      {"https://api.github.example/Repos/larklabs/noralux-releases/releases", false},
      {"https://api.github.example/repos/someone/noralux-releases/releases", false},
      {"https://api.github.example/repos/larklabs/noralux-releases/releases/../../other/releases",
       false},
      {"https://api.github.example/repos/larklabs/noralux-releases/releases/..%2f..%2fother",
       false},
      {"https://api.github.example/repos/larklabs/noralux-releases/releases/%2e%2e", false},
      {"https://api.github.example/repos/larklabs/noralux-releases/releases/..;/x", true},
      {"https://api.github.example/user", false},
      {"https://api.github.example/", false},
      // The service: any path, HTTPS only, its own port only.
      {"https://api.noralux.example", true},
      {"https://api.noralux.example/", true},
      {"https://api.noralux.example/media/film.mkv#t=30", true},
      {"https://api.noralux.example:443/api/v1", true},
      {"https://api.noralux.example:8443/api/v1", false},
      {"https://api.noralux.example:80/api/v1", false},
      {"http://api.noralux.example/api/v1", false},
      {"http://api.noralux.example:443/api/v1", false},
      {"https://api.noralux.example:/api/v1", true},
      {"https://api.noralux.example:443:443/", false},
      {"https://api.noralux.example:-1/", false},
      {"https://api.noralux.example:4 43/", false},
      {"https://api.noralux.example:0x1bb/", false},
      {"https://api.noralux.example;evil.test/", false},
      {"https://api.noralux.example,evil.test/", false},
      {"https://api.noralux.example%00.evil.test/", false},
      {"https://api.noralux.example%2eevil.test/", false},
      {"https://api.noralux.example\r\n.evil.test/", false},
      {"https://api.noralux.example\x7f/", false},
      {"https://evil.test#@api.noralux.example/", false},
      {"https://evil.test?@api.noralux.example/", false},
      {"https://evil.test\\@api.noralux.example/", false},
      {"https://evil.test/https://api.noralux.example/", false},
      {"https://api.noralux.example.evil.test/", false},
      {"https://api-noralux.example/", false},
      {"https://api.noralux.exampl/", false},
      {"https://api.noralux.example..", false},
      {"https://[::ffff:203.0.113.10]/", false},
      {"https://203.0.113.10/", false},
      {"https:api.noralux.example/", false},
      // Read with the host after the slashes, as browsers read them too.
      {"https:/api.noralux.example/", true},
      {"https:///api.noralux.example/", true},
      {"//api.noralux.example/", false},
      {"api.noralux.example/api/v1", false},
      {"HTTPS://API.NORALUX.EXAMPLE/API/V1", true},  // paths differ by case; "/**" takes any
      // The developer's local service: plain HTTP, the name "localhost", port 8080.
      {"http://localhost:8080", true},
      {"http://localhost:8080/", true},
      {"http://localhost:8080/api/v1/titles?page=2&sort=new", true},
      {"http://LocalHost:8080/api", true},
      {"http://localhost:08080/api", true},
      {"http://localhost/api", false},
      {"http://localhost:80/api", false},
      {"http://localhost:8081/api", false},
      {"http://localhost:18080/api", false},
      {"http://localhost:8080.evil.test/api", false},
      {"https://localhost:8080/api", false},
      {"http://localhost.:8080/api", false},
      {"http://localhost.localdomain:8080/api", false},
      {"http://127.0.0.1:8080/api", false},
      {"http://127.1:8080/api", false},
      {"http://0x7f000001:8080/api", false},
      {"http://0177.0.0.1:8080/api", false},
      {"http://0:8080/api", false},
      {"http://0.0.0.0:8080/api", false},
      {"http://[::1]:8080/api", false},
      {"http://[::ffff:127.0.0.1]:8080/api", false},
      {"http://[0:0:0:0:0:0:0:1]:8080/api", false},
      {"http://[::1%25lo]:8080/api", false},
      {"http://localhost:8080@evil.test/", false},
      {"http://localhost:8080\\@127.0.0.1:9/x", false},
      {"http://localhost:8080\\@evil.test/", false},
      {"http://evil.test:8080\\@localhost:8080/", false},
      {"http://localhost:8080#\\@evil.test/", false},
      {"http://localhost:8080/\\..\\..\\x", false},
      {"http://local\thost:8080/", false},
      {"http://local\nhost:8080/", false},
      {"http://localhost\t:8080/", false},
      {"http://localhost:80\t80/", false},
      {"http://localhost%3a8080/", false},
      {"http://localhost%2f@evil.test/", false},
      {"http://%6cocalhost:8080/", true},
      {"http://%6cocalhost%2e:8080/", false},
      {"http://xn--localhost-:8080/", false},
      {"http://localhost:8080/%2e/x", false},
      {"http://localhost:8080/a/%2e%2e/%2e%2e/x", false},
      {"http://localhost:8080/a/b/../../x", true},
      {"http://localhost:8080/../../../etc/passwd", true},  // any path on this host is in scope
      {"http://localhost:8080/a?b=../../c", true},
      {"ftp://localhost:8080/", false},
      {"file:///etc/passwd", false},
      {"data:text/plain,hi", false},
      {"javascript:alert(1)", false},
      {"noralux://app/index.html", false},
      {"", false},
      {"http://", false},
      {"http:///", false},
      {"not a url", false},
  });
}

}  // namespace
}  // namespace noralux::scope
