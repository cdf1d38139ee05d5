#pragma once
// The local payment gateway answers over HTTPS with a certificate of its own
// making. A build that says so trusts exactly that certificate, read from a file,
// for the loopback address alone; every other host keeps the normal checks.
#include <webkit2/webkit2.h>

#include <optional>
#include <string>

#include "core/result.hpp"
#include "platform/linux/gobject_ptr.hpp"

namespace noralux::platform {

// The only host the gateway's certificate is accepted for.
inline constexpr const char* kLocalGatewayHost = "127.0.0.1";

// Where the certificate is read from: NORALUX_GATEWAY_CERTIFICATE when set and not
// empty, else the file the local service writes under the user's data folder.
std::string gateway_certificate_path(const std::optional<std::string>& from_environment,
                                     const std::string& user_data_dir);

// Reads the one certificate in a PEM file; fails when the file is missing or holds
// no certificate.
Result<GObjectPtr<GTlsCertificate>> load_gateway_certificate(const std::string& pem_path);

// Trusts the certificate in `pem_path` for the loopback gateway in `context`.
// Fails, trusting nothing, when the file is missing or holds no certificate.
Status trust_gateway_certificate(WebKitWebContext* context, const std::string& pem_path);

}  // namespace noralux::platform
