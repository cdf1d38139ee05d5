// The local gateway's certificate: where it is read from, and that only a readable
// certificate is ever trusted.
#include "platform/linux/gateway_trust.hpp"

#include <glib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace noralux::platform {
namespace {

// A self-signed certificate for 127.0.0.1, made for this test only.
constexpr const char* kCertificate = R"(-----BEGIN CERTIFICATE-----
MIIBfjCCASOgAwIBAgIUFOibf815MQjCJLEDOynKikf/40UwCgYIKoZIzj0EAwIw
FDESMBAGA1UEAwwJMTI3LjAuMC4xMB4XDTI2MTIxNTE2MDkzNVoXDTM2MTIxMjE2
MDkzNVowFDESMBAGA1UEAwwJMTI3LjAuMC4xMFkwEwYHKoZIzj0CAQYIKoZIzj0D
AQcDQgAEkiogIn/X7FJVoy6K+li8ldQdzxK0urWY1Fb4vgqGRHFaauehQEX2HLnA
o9hKL88nOkDywQD6VIRk8TMFSPhCTaNTMFEwHQYDVR0OBBYEFFQ3iANJE4Qm3he+
eJOuGfQ4rIXVMB8GA1UdIwQYMBaAFFQ3iANJE4Qm3he+eJOuGfQ4rIXVMA8GA1Ud
EwEB/wQFMAMBAf8wCgYIKoZIzj0EAwIDSQAwRgIhAPrLt+BKMhEdcipTju7Pwxwm
XLgngPs8FP8zGKWt8xoOAiEAn1WAgIeyNYo59zuKnhaOyVNvCm/ArDz+gaYtWtdz
p6g=
-----END CERTIFICATE-----
)";

// Creates a file under /tmp that holds the given text and deletes it when the object goes out of
// scope; copying is deleted so two objects never remove the same path.
class TempFile {
 public:
  explicit TempFile(const std::string& contents) {
    // g_mkstemp replaces the trailing XXXXXX in place, so the name must be a writable array and
    // not a pointer to a literal.
    char name[] = "/tmp/noralux-gateway-XXXXXX";
    const int fd = g_mkstemp(name);
    path_ = name;
    // The text is written through a second stream opened on the same path; the descriptor from
    // g_mkstemp is only closed, never written to.
    std::ofstream(path_) << contents;
    if (fd >= 0)
      close(fd);
  }
  ~TempFile() { std::filesystem::remove(path_); }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// An explicit path wins; an empty string counts the same as no value, and both fall back to the
// service's gateway folder under the given data directory.
TEST(GatewayTrust, CertificatePathPrefersTheEnvironmentThenTheServiceDataFolder) {
  const std::string fallback = "/home/u/.local/share/noralux-service/gateway/cert.pem";
  EXPECT_EQ(gateway_certificate_path(std::string("/tmp/pinned.pem"), "/home/u/.local/share"),
            "/tmp/pinned.pem");
  EXPECT_EQ(gateway_certificate_path(std::string(), "/home/u/.local/share"), fallback);
  EXPECT_EQ(gateway_certificate_path(std::nullopt, "/home/u/.local/share"), fallback);
}

// A well-formed PEM yields a certificate object; malformed PEM, an empty file and a missing path
// each fail with an error text that contains the path.
TEST(GatewayTrust, LoadsOnlyAReadableCertificate) {
  const TempFile good(kCertificate);
  const TempFile garbage("-----BEGIN CERTIFICATE-----\nnot base64\n-----END CERTIFICATE-----\n");
  const TempFile empty("");

  const auto loaded = load_gateway_certificate(good.path());
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  // G_IS_TLS_CERTIFICATE checks the GObject type of the held pointer, so a non-null value of the
  // wrong type would fail here.
  EXPECT_TRUE(G_IS_TLS_CERTIFICATE(loaded.value().get()));
  for (const std::string& path : {garbage.path(), empty.path(), std::string("/nonexistent.pem")}) {
    const auto refused = load_gateway_certificate(path);
    ASSERT_FALSE(refused.ok()) << path;
    EXPECT_NE(refused.error().find(path), std::string::npos);
  }
}

}  // namespace
}  // namespace noralux::platform
