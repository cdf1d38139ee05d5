// noralux-service: the local streaming service for development and tests.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <thread>

#include "schema.hpp"
#include "service.hpp"

namespace {

// The service the signal thread stops. Static, because that thread outlives main's locals;
// cleared before the service goes away.
std::mutex g_service_mutex;
noralux::service::Service* g_service = nullptr;

// Ctrl-C and the test runner's SIGTERM, taken on a thread of their own (blocked in every
// other thread): the first asks the service to stop, whatever it is doing at the time; a
// second ends the process at once, for when stopping waits on a client that never reads.
void watch_signals(sigset_t signals) {
  int signal = 0;
  sigwait(&signals, &signal);
  std::cout << "noralux-service: stopping" << std::endl;
  {
    std::lock_guard lock(g_service_mutex);
    if (g_service) {
      g_service->stop();
    }
  }
  sigwait(&signals, &signal);
  std::cout << "noralux-service: stopped at once" << std::endl;
  std::_Exit(128 + signal);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace noralux::service;
  const auto parsed = parse_options(std::vector<std::string>(argv + 1, argv + argc));
  if (parsed.help) {
    std::cout << usage_text();
    return 0;
  }
  if (!parsed.options) {
    std::cerr << "noralux-service: " << parsed.error << "\n" << usage_text();
    return 2;
  }
  // Blocked before any thread starts, so only the signal thread takes them.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  std::signal(SIGPIPE, SIG_IGN);

  std::cout << "noralux-service: preparing " << parsed.options->data_dir.string()
            << " (media are generated on first start)" << std::endl;
  Service service(*parsed.options);
  {
    std::lock_guard lock(g_service_mutex);
    g_service = &service;
  }
  std::thread(watch_signals, signals).detach();
  const auto finish = [&service](int status) {
    service.stop();
    service.wait();
    std::lock_guard lock(g_service_mutex);
    g_service = nullptr;
    return status;
  };

  if (auto error = service.start()) {
    if (service.stop_requested()) {
      return finish(0);
    }
    std::cerr << "noralux-service: " << *error << std::endl;
    return finish(1);
  }
  std::cout << "noralux-service: API on http://127.0.0.1:" << service.port()
            << ", payment gateway on https://127.0.0.1:" << service.gateway_port()
            << (parsed.options->test_mode ? " (test mode)" : "") << "\n"
            << "Demo accounts (e-mail / password / role):\n";
  for (auto* account = demo_accounts_begin(); account != demo_accounts_end(); ++account) {
    std::cout << "  " << account->email << " / " << account->password << " / " << account->role
              << "\n";
  }
  std::cout << std::flush;
  service.wait();
  if (!service.stop_requested()) {
    std::cerr << "noralux-service: the API port stopped serving" << std::endl;
    return finish(1);
  }
  return finish(0);
}
