// Stopping: at any moment of the start (media generation included) the service ends within
// a bound and frees its port, and a second Ctrl-C ends the program at once. The bounds are
// generous: they tell a stop from a hang, they do not time anything.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <future>
#include <iterator>
#include <thread>

#include "media_files.hpp"
#include "service_fixture.hpp"

// environ is passed to posix_spawn so the service program inherits this process's environment.
extern char** environ;

namespace noralux::service::testing {
namespace {

using namespace std::chrono_literals;
// Every stop must finish within ten seconds. The waits for media generation to begin, or for the
// program's first answer, use 60 s instead.
constexpr auto kBound = 10s;

// A socket descriptor closed on every path.
class Socket {
 public:
  // SOCK_CLOEXEC keeps these descriptors from being inherited across exec by a spawned service
  // program.
  Socket() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {}
  // A failed socket() leaves fd_ at -1, which is never closed.
  ~Socket() {
    if (fd_ >= 0) {
      ::close(fd_);
    }
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

// Port and address are converted to network byte order; port 0 lets bind choose one.
sockaddr_in loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

// Binds as the service does (address reuse, no port sharing): true when nothing listens.
bool port_is_free(int port) {
  // With SO_REUSEADDR, connections lingering in TIME_WAIT after the service closed do not make
  // bind fail; only a socket still bound to the port does. The probe socket closes on return,
  // releasing the port again.
  Socket socket;
  int yes = 1;
  ::setsockopt(socket.fd(), SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  const auto address = loopback(port);
  return ::bind(socket.fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

// Binding to port 0 lets the kernel choose an unused port, which getsockname reads back. The
// socket closes on return, so the service can bind that port. On failure it records the error and
// returns 0.
int free_port() {
  Socket socket;
  auto address = loopback(0);
  socklen_t length = sizeof address;
  if (::bind(socket.fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(socket.fd(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ADD_FAILURE() << "no free port";
    return 0;
  }
  return ntohs(address.sin_port);
}

template <typename Predicate>
bool eventually(Predicate predicate, std::chrono::steady_clock::duration bound) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (!predicate()) {
    if (std::chrono::steady_clock::now() > deadline) {
      return false;
    }
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

// Processes (ffmpeg above all) whose command line mentions `text`.
std::vector<std::string> processes_mentioning(const std::string& text) {
  std::vector<std::string> found;
  std::error_code ec;
  // Each process directory in /proc has a cmdline file holding its arguments separated by NUL
  // bytes, so a match anywhere in any argument counts. Entries without a readable cmdline read as
  // empty and never match.
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    std::ifstream in(entry.path() / "cmdline", std::ios::binary);
    std::string line((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (line.find(text) != std::string::npos) {
      // Each hit is reported as the pid plus the first 80 bytes of its command line, for the
      // failure message.
      found.push_back(entry.path().filename().string() + ": " + line.substr(0, 80));
    }
  }
  return found;
}

// ffmpeg's output while it makes the first clip: media generation is under way.
bool making_media(const fs::path& media) {
  // Polling for this file catches the service in the middle of generation, which is the moment the
  // stop cases need.
  return fs::exists(media / ".tmp-clip-360.mkv");
}

// After a stop in mid-generation, neither a ".tmp-" file nor the ".ready-v1" marker may remain. A
// missing folder leaves the iterator empty through ec.
bool leftovers(const fs::path& media) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(media, ec)) {
    if (entry.path().filename().string().starts_with(".tmp-")) {
      return true;
    }
  }
  return fs::exists(media / ".ready-v1");
}

// A temporary folder for one case, removed afterwards.
class TempDir {
 public:
  // The process id and a steady-clock count keep folders distinct between cases and between
  // parallel test processes.
  TempDir()
      : path_(fs::temp_directory_path() /
              ("noralux-stop-test-" + std::to_string(::getpid()) + "-" +
               std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()))) {
    fs::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Options for the in-process cases; the client folder lies inside the data folder.
Options options_for(const fs::path& data, const fs::path& media, int port) {
  Options options;
  options.port = port;
  options.data_dir = data;
  options.media_dir = media;
  options.client_dir = data / "client";
  options.test_mode = true;
  return options;
}

// The media folder starts empty, so start() begins generating media on its own thread. stop() from
// this thread must then make start() return within kBound, leave no process under the temp folder,
// leave no partial files and release the port.
TEST(StopDuringStart, EndsTheMediaGenerationAtOnce) {
  ASSERT_TRUE(crypto::initialize());
  TempDir temp;
  const auto media = temp.path() / "media";
  const int port = free_port();
  Service service(options_for(temp.path() / "data", media, port));
  // The future from std::async blocks in its destructor until start() returns. It is declared
  // after service, so it is destroyed first, even when an ASSERT returns early.
  auto started = std::async(std::launch::async, [&service] { return service.start(); });
  ASSERT_TRUE(eventually([&] { return making_media(media); }, 60s));

  service.stop();
  ASSERT_EQ(started.wait_for(kBound), std::future_status::ready) << "start() did not end";
  // A value here means start() reported an error, the expected outcome when it was stopped before
  // serving.
  EXPECT_TRUE(started.get().has_value());
  EXPECT_TRUE(service.stop_requested());
  EXPECT_TRUE(processes_mentioning(temp.path().string()).empty());
  EXPECT_FALSE(leftovers(media)) << "a half-made file or a ready marker is left";
  EXPECT_TRUE(port_is_free(port));
}

// With media and database ready the start takes a moment; a stop anywhere in it (before the
// ports are bound, between binding and serving, once serving) must end it.
TEST(StopDuringStart, AtAnyMomentOfAStartWithMediaReady) {
  ASSERT_TRUE(crypto::initialize());
  const auto media = cache_dir() / "media";
  ASSERT_FALSE(ensure_media(media).has_value());
  const auto database = template_database();
  // A negative delay means waiting for start() to return before stopping. The positive delays
  // spread the stop over the start, so it lands before binding, between binding and serving, or
  // once serving.
  for (const auto delay : {-1ms, 0ms, 1ms, 3ms, 10ms, 30ms, 100ms, 300ms}) {
    SCOPED_TRACE(delay.count() < 0 ? std::string("right after start() returned")
                                   : std::to_string(delay.count()) + " ms into start()");
    TempDir temp;
    fs::create_directories(temp.path() / "data");
    // Each pass copies the template, so the database is ready and start() only has to bind and
    // serve.
    fs::copy_file(database, temp.path() / "data" / "noralux.sqlite");
    const int port = free_port();
    Service service(options_for(temp.path() / "data", media, port));
    auto started = std::async(std::launch::async, [&service] { return service.start(); });
    if (delay.count() < 0) {
      started.wait();
    } else {
      std::this_thread::sleep_for(delay);
    }
    service.stop();
    ASSERT_EQ(started.wait_for(kBound), std::future_status::ready) << "start() did not end";
    // wait() runs on its own thread, so a service that keeps serving after stop() shows up as a
    // timeout instead of hanging the test.
    auto waited = std::async(std::launch::async, [&service] { service.wait(); });
    ASSERT_EQ(waited.wait_for(kBound), std::future_status::ready) << "the ports kept serving";
    EXPECT_TRUE(port_is_free(port));
  }
}

// The service program, killed if a case leaves it running.
class ServiceProcess {
 public:
  // The program's stdout goes to the log file, created or truncated, and stderr is duplicated onto
  // it, so read_log shows both. If the spawn fails, pid_ is reset to 0, which running() reports as
  // false.
  explicit ServiceProcess(const std::vector<std::string>& args, const fs::path& log) {
    std::vector<std::string> argv = {NORALUX_SERVICE_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> raw;
    for (auto& arg : argv) {
      raw.push_back(arg.data());
    }
    // The argument array ends with a null pointer as exec requires; its pointers refer to the
    // strings in argv, which live until the spawn returns.
    raw.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    if (posix_spawn(&pid_, raw[0], &actions, nullptr, raw.data(), environ) != 0) {
      pid_ = 0;
    }
    posix_spawn_file_actions_destroy(&actions);
  }
  // A program still running is killed and reaped, so no child outlives the case.
  ~ServiceProcess() {
    if (pid_ > 0 && !ended()) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status_, 0);
    }
  }
  ServiceProcess(const ServiceProcess&) = delete;
  ServiceProcess& operator=(const ServiceProcess&) = delete;

  bool running() const { return pid_ > 0; }
  void signal(int number) const { ::kill(pid_, number); }
  // True once the program has ended; status() is then its wait status.
  bool ended() {
    // With WNOHANG, waitpid returns the pid only once the child has exited. reaped_ remembers
    // this, since a reaped child can no longer be waited for.
    if (!reaped_ && pid_ > 0 && ::waitpid(pid_, &status_, WNOHANG) == pid_) {
      reaped_ = true;
    }
    return reaped_;
  }
  bool ends_within(std::chrono::steady_clock::duration bound) {
    return eventually([this] { return ended(); }, bound);
  }
  int status() const { return status_; }

 private:
  pid_t pid_ = 0;
  int status_ = 0;
  bool reaped_ = false;
};

std::string read_log(const fs::path& log) {
  std::ifstream in(log);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(ServiceProgram, ASignalWhileMakingMediaEndsItAndFreesThePort) {
  // SIGTERM and SIGINT must each end the program with exit status 0 while it is still generating
  // media.
  for (const int number : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(strsignal(number));
    TempDir temp;
    const auto media = temp.path() / "media";
    const auto log = temp.path() / "service.log";
    const int port = free_port();
    ServiceProcess service({"--port", std::to_string(port), "--data",
                            (temp.path() / "data").string(), "--media", media.string()},
                           log);
    ASSERT_TRUE(service.running());
    ASSERT_TRUE(eventually([&] { return making_media(media); }, 60s)) << read_log(log);

    service.signal(number);
    ASSERT_TRUE(service.ends_within(kBound)) << read_log(log);
    // WIFEXITED rules out death by the signal itself. The raw wait status and the log follow to
    // explain a failure.
    EXPECT_TRUE(WIFEXITED(service.status()) && WEXITSTATUS(service.status()) == 0)
        << service.status() << "\n"
        << read_log(log);
    EXPECT_TRUE(processes_mentioning(temp.path().string()).empty()) << "ffmpeg left running";
    EXPECT_FALSE(leftovers(media));
    EXPECT_TRUE(port_is_free(port));
  }
}

// A stop waits for the requests in progress; a client that stopped reading a large body
// holds it up until the write times out. A second Ctrl-C does not wait.
TEST(ServiceProgram, ASecondInterruptEndsItAtOnce) {
  ASSERT_TRUE(crypto::initialize());
  const auto media = cache_dir() / "media";
  ASSERT_FALSE(ensure_media(media).has_value());
  TempDir temp;
  fs::create_directories(temp.path() / "data");
  fs::copy_file(template_database(), temp.path() / "data" / "noralux.sqlite");
  const auto log = temp.path() / "service.log";
  const int port = free_port();
  ServiceProcess service({"--port", std::to_string(port), "--data", (temp.path() / "data").string(),
                          "--media", media.string(), "--test-mode"},
                         log);
  // Polls with 1 s connection timeouts until the program answers, for at most 60 s.
  ASSERT_TRUE(eventually(
      [&] {
        httplib::Client client("127.0.0.1", port);
        client.set_connection_timeout(1);
        return static_cast<bool>(client.Get("/api/v1/access-policy"));
      },
      60s))
      << read_log(log);

  Socket reader;
  const auto address = loopback(port);
  ASSERT_EQ(::connect(reader.fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  // The request asks for 500000000 bytes, and this socket never reads them, so the buffers fill
  // and the service's write blocks.
  const std::string request =
      "GET /api/v1/test/bytes/500000000 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  ASSERT_EQ(::send(reader.fd(), request.data(), request.size(), 0),
            static_cast<ssize_t>(request.size()));
  // Wait until the service is stuck in a write: our receive queue full, unchanged for a while.
  int queued = -1;
  // FIONREAD gives the bytes waiting in this socket's receive queue. The loop stops when two
  // checks 200 ms apart read the same nonzero count, or after 50 checks (about 10 s).
  for (int checks = 0; checks < 50; ++checks) {
    std::this_thread::sleep_for(200ms);
    int now = 0;
    ::ioctl(reader.fd(), FIONREAD, &now);
    if (now > 0 && now == queued) {
      break;
    }
    queued = now;
  }

  service.signal(SIGINT);
  // The first SIGINT starts a stop that waits for the blocked request, so the program must still
  // be running a second later.
  ASSERT_FALSE(service.ends_within(1s))
      << "the first interrupt ended it at once: this case needs a stop that waits on the reader";
  service.signal(SIGINT);
  ASSERT_TRUE(service.ends_within(kBound)) << read_log(log);
  // The program must exit by itself with code 128 + SIGINT (130 on Linux) rather than being killed
  // by the signal.
  EXPECT_TRUE(WIFEXITED(service.status()) && WEXITSTATUS(service.status()) == 128 + SIGINT)
      << service.status();
  EXPECT_TRUE(port_is_free(port));
}

}  // namespace
}  // namespace noralux::service::testing
