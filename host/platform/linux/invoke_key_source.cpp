/*
 * Fills the per-launch invoke key from getrandom, looping until every byte is written.
 */
#include "platform/linux/invoke_key_source.hpp"

#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace noralux::platform {

Result<bridge::InvokeKeyBytes> draw_invoke_key() {
  bridge::InvokeKeyBytes key{};
  std::size_t filled = 0;
  while (filled < key.size()) {
    // getrandom may return fewer bytes than asked, so each call fills from `filled` onward.
    const ssize_t got = getrandom(key.data() + filled, key.size() - filled, 0);
    if (got < 0) {
      // A signal interruption retries instead of failing.
      if (errno == EINTR)
        continue;
      return Failure{std::string("cannot draw the invoke key: ") + std::strerror(errno)};
    }
    filled += static_cast<std::size_t>(got);
  }
  return key;
}

}  // namespace noralux::platform
