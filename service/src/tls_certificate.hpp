// The self-signed certificate of the payment gateway's HTTPS port.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace noralux::service {

// Makes an EC P-256 key and a certificate for localhost and 127.0.0.1 when either
// file is missing. The key file is readable by its owner only. Returns an error text.
std::optional<std::string> ensure_certificate(const std::filesystem::path& cert_path,
                                              const std::filesystem::path& key_path);

}  // namespace noralux::service
