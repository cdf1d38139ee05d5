// noralux-service: the local streaming service for development and tests.
#include <csignal>
#include <cstdio>
#include <iostream>

#include "schema.hpp"
#include "service.hpp"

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
  // Stop cleanly on Ctrl-C and on the test runner's kill.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  std::signal(SIGPIPE, SIG_IGN);

  std::cout << "noralux-service: preparing " << parsed.options->data_dir.string()
            << " (media are generated on first start)" << std::endl;
  Service service(*parsed.options);
  if (auto error = service.start()) {
    std::cerr << "noralux-service: " << *error << std::endl;
    return 1;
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
  int signal = 0;
  sigwait(&signals, &signal);
  std::cout << "noralux-service: stopping" << std::endl;
  service.stop();
  return 0;
}
