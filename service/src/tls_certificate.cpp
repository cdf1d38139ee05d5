#include "tls_certificate.hpp"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

namespace noralux::service {

namespace fs = std::filesystem;

namespace {
struct PkeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct X509Free {
  void operator()(X509* cert) const { X509_free(cert); }
};
struct ExtensionFree {
  void operator()(X509_EXTENSION* ext) const { X509_EXTENSION_free(ext); }
};
struct FileClose {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileClose>;

File open_for_writing(const fs::path& path, mode_t mode) {
  // The mode passed to open applies only when the file is created, and the umask filters it.
  // fchmod therefore sets the exact mode even when a leftover ".tmp" file already exists.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, mode);
  if (fd < 0) {
    return nullptr;
  }
  ::fchmod(fd, mode);
  File file(::fdopen(fd, "w"));
  // When fdopen fails, no FILE owns the descriptor, so it is closed here to avoid leaking it.
  if (!file) {
    ::close(fd);
  }
  return file;
}
}  // namespace

std::optional<std::string> ensure_certificate(const fs::path& cert_path, const fs::path& key_path) {
  // Nothing is done only when both files are present. If just one exists, a new pair is generated
  // and both are overwritten, so key and certificate always match.
  if (fs::exists(cert_path) && fs::exists(key_path)) {
    return std::nullopt;
  }
  std::unique_ptr<EVP_PKEY, PkeyFree> key(EVP_EC_gen("P-256"));
  std::unique_ptr<X509, X509Free> cert(X509_new());
  if (!key || !cert) {
    return "cannot make the gateway key";
  }
  // The version field counts from zero, so 2 means X.509 v3, which the extensions below require.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), static_cast<long>(::time(nullptr)));
  // notBefore is set an hour in the past, so a client whose clock runs up to an hour behind still
  // sees the certificate as valid.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  // The certificate is valid for 825 days from now.
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 60L * 60 * 24 * 825);
  X509_set_pubkey(cert.get(), key.get());
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("localhost"), -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("Noralux local gateway"), -1,
                             -1, 0);
  // Issuer and subject are the same name, which makes the certificate self-signed by its own key.
  X509_set_issuer_name(cert.get(), name);

  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  // Passing the certificate as both issuer and subject lets extensions that refer to the issuer
  // resolve against this certificate.
  X509V3_set_ctx(&context, cert.get(), cert.get(), nullptr, nullptr, 0);
  const std::pair<int, const char*> extensions[] = {
      {NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1"},
      {NID_basic_constraints, "critical,CA:FALSE"},
      {NID_key_usage, "critical,digitalSignature"},
      {NID_ext_key_usage, "serverAuth"},
  };
  for (const auto& [nid, value] : extensions) {
    std::unique_ptr<X509_EXTENSION, ExtensionFree> ext(
        X509V3_EXT_conf_nid(nullptr, &context, nid, value));
    if (!ext || !X509_add_ext(cert.get(), ext.get(), -1)) {
      return "cannot add a certificate extension";
    }
  }
  if (!X509_sign(cert.get(), key.get(), EVP_sha256())) {
    return "cannot sign the gateway certificate";
  }

  std::error_code ec;
  // A failure to create the directory is ignored here and shows up as an open failure below.
  fs::create_directories(cert_path.parent_path(), ec);
  const auto key_tmp = key_path.string() + ".tmp";
  const auto cert_tmp = cert_path.string() + ".tmp";
  {
    File file = open_for_writing(key_tmp, 0600);
    if (!file ||
        !PEM_write_PrivateKey(file.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr)) {
      return "cannot write " + key_path.string();
    }
  }
  {
    File file = open_for_writing(cert_tmp, 0644);
    if (!file || !PEM_write_X509(file.get(), cert.get())) {
      return "cannot write " + cert_path.string();
    }
  }
  // The key is renamed first. These std::filesystem overloads throw on failure instead of
  // returning an error text.
  fs::rename(key_tmp, key_path);
  fs::rename(cert_tmp, cert_path);
  return std::nullopt;
}

}  // namespace noralux::service
