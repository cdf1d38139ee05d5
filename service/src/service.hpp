// The local service: the API port on 127.0.0.1 and the payment gateway's HTTPS port.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace noralux::service {

struct Options {
  int port = 8080;
  int gateway_port = 0;  // 0: any free port
  std::filesystem::path data_dir;
  std::filesystem::path media_dir;   // empty: data_dir / "media"
  std::filesystem::path client_dir;  // the built client served at "/"
  bool test_mode = false;
};

// Reads the command line; an error text when it is not understood.
struct ParsedOptions {
  std::optional<Options> options;
  std::string error;
  bool help = false;
};
ParsedOptions parse_options(const std::vector<std::string>& args);
std::string usage_text();

// The per-user data folder used when none is given.
std::filesystem::path default_data_dir();

// Creates the database with demo data at `path` if it does not exist yet. A stop requested
// on `stop` ends it early with an error; the demo data are then written next time.
std::optional<std::string> ensure_database(const std::filesystem::path& path,
                                           std::stop_token stop = {});

class Service {
 public:
  explicit Service(Options options);
  ~Service();
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;

  // Prepares data, media and certificate, binds both ports and starts serving
  // on background threads. Returns an error text on failure, and when stop() came first.
  std::optional<std::string> start();
  // Asks the service to stop, from any thread and at any moment, start() included (a
  // running ffmpeg is killed, the next step is not begun); returns at once.
  void stop();
  bool stop_requested() const;
  // Blocks until both ports have stopped serving (after stop(), or when serving fails).
  // The destructor stops and waits.
  void wait();

  int port() const;
  int gateway_port() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace noralux::service
