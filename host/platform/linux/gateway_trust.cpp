#include "platform/linux/gateway_trust.hpp"

namespace noralux::platform {

std::string gateway_certificate_path(const std::optional<std::string>& from_environment,
                                     const std::string& user_data_dir) {
  // An empty variable counts as unset, so the path falls back to <user data
  // dir>/noralux-service/gateway/cert.pem.
  if (from_environment && !from_environment->empty())
    return *from_environment;
  GCharPtr path(
      g_build_filename(user_data_dir.c_str(), "noralux-service", "gateway", "cert.pem", nullptr));
  return path.get();
}

Result<GObjectPtr<GTlsCertificate>> load_gateway_certificate(const std::string& pem_path) {
  GError* raw_error = nullptr;
  auto certificate = adopt(g_tls_certificate_new_from_file(pem_path.c_str(), &raw_error));
  // Wrapped at once so the GError is freed on both the failure and success paths.
  GErrorPtr error(raw_error);
  if (!certificate) {
    return Failure{"gateway certificate not loaded from " + pem_path + ": " +
                   (error ? error->message : "no certificate")};
  }
  return certificate;
}

Status trust_gateway_certificate(WebKitWebContext* context, const std::string& pem_path) {
  auto certificate = load_gateway_certificate(pem_path);
  if (!certificate)
    return Failure{certificate.error()};
  // Reached only after a successful load, and only for kLocalGatewayHost.
  webkit_web_context_allow_tls_certificate_for_host(context, certificate.value().get(),
                                                    kLocalGatewayHost);
  return Done{};
}

}  // namespace noralux::platform
