/*
 * Runs an external program and waits for it, killing it if the stop token fires. posix_spawnp
 * searches PATH and starts the child in its own process group with an empty signal mask, default
 * handling for four signals, and stdin and stdout on /dev/null while stderr is inherited. The
 * result is the exit code, or -1 when argv is empty, the stop came first, the spawn or wait fails,
 * or a signal ended the child.
 */
#include "child_process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace noralux::service {

namespace {
// posix_spawn's attributes and file actions, released on every path.
class SpawnSettings {
 public:
  SpawnSettings() {
    posix_spawnattr_init(&attributes_);
    posix_spawn_file_actions_init(&actions_);
  }
  ~SpawnSettings() {
    posix_spawn_file_actions_destroy(&actions_);
    posix_spawnattr_destroy(&attributes_);
  }
  SpawnSettings(const SpawnSettings&) = delete;
  SpawnSettings& operator=(const SpawnSettings&) = delete;

  posix_spawnattr_t attributes_;
  posix_spawn_file_actions_t actions_;
};
}  // namespace

int run_program(const std::vector<std::string>& argv, std::stop_token stop) {
  if (argv.empty() || stop.stop_requested()) {
    return -1;
  }
  std::vector<char*> raw;
  for (const auto& arg : argv) {
    // posix_spawn's argv type takes char*; raw points into argv's strings, which outlive the
    // spawn.
    raw.push_back(const_cast<char*>(arg.c_str()));
  }
  raw.push_back(nullptr);

  SpawnSettings settings;
  sigset_t none;
  sigemptyset(&none);
  sigset_t defaults;
  sigemptyset(&defaults);
  // Resetting these to default matters because an ignored signal stays ignored across exec.
  for (int signal : {SIGINT, SIGTERM, SIGPIPE, SIGHUP}) {
    sigaddset(&defaults, signal);
  }
  posix_spawnattr_setflags(&settings.attributes_,
                           POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  // Group 0 makes the child lead a new group named by its own pid, so signals sent to the server's
  // group do not reach it.
  posix_spawnattr_setpgroup(&settings.attributes_, 0);
  posix_spawnattr_setsigmask(&settings.attributes_, &none);
  posix_spawnattr_setsigdefault(&settings.attributes_, &defaults);
  posix_spawn_file_actions_addopen(&settings.actions_, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&settings.actions_, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  if (posix_spawnp(&pid, raw[0], &settings.actions_, &settings.attributes_, raw.data(), environ) !=
      0) {
    return -1;
  }
  {
    // Runs at once when the stop came before this point. The child is reaped only after the
    // callback is gone, so its pid cannot have been reused when the callback kills it.
    std::stop_callback on_stop(stop, [pid] { ::kill(pid, SIGKILL); });
    siginfo_t info{};
    // WNOWAIT waits for the exit but leaves the child unreaped, keeping its pid reserved while the
    // stop callback may still use it; only EINTR is retried.
    while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0 &&
           errno == EINTR) {
    }
  }
  int status = 0;
  // The real reap, again retrying only on EINTR.
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      return -1;
    }
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace noralux::service
