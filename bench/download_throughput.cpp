// Runs the host's download transfer once: fetches URL (with an optional
// Authorization header) into TARGET through the partial file, and prints the
// bytes per second and the process's peak resident memory.
//   download_throughput URL TARGET [AUTHORIZATION]
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "core/downloads/file_transfer.hpp"

namespace {

// Peak resident set size in KiB (VmHWM), 0 when unknown.
long peak_rss_kib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0)
      return std::stol(line.substr(6));
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace noralux;
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s URL TARGET [AUTHORIZATION]\n", argv[0]);
    return 2;
  }
  auto url = scope::ParsedUrl::parse(argv[1]);
  if (!url) {
    std::fprintf(stderr, "bad url: %s\n", url.error().c_str());
    return 2;
  }
  downloads::TransferRequest request;
  request.url = std::make_shared<const scope::ParsedUrl>(std::move(url).value());
  request.final_path = argv[2];
  if (argc > 3)
    request.headers.emplace_back("Authorization", argv[3]);
  std::atomic<bool> stop{false};
  const auto start = std::chrono::steady_clock::now();
  const auto outcome = downloads::run_transfer(request, stop, [](const auto&) {});
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (outcome.end != downloads::TransferEnd::completed) {
    std::fprintf(stderr, "transfer failed: %s\n", outcome.error.c_str());
    return 1;
  }
  std::printf("%.0f %ld\n", static_cast<double>(outcome.bytes_written) / seconds, peak_rss_kib());
  return 0;
}
