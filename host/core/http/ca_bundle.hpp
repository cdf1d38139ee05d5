#pragma once
// The public root authorities the transport trusts, compiled into the host
// from the build machine's CA bundle (PEM).
#include <string_view>

namespace noralux::http {

std::string_view builtin_ca_bundle();

}  // namespace noralux::http
