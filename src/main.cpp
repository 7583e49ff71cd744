// The service host: `velloran7 [--registry FILE] [start arguments...]` runs the
// service in the foreground until SIGTERM or SIGINT. Operator commands edit the
// registry file instead of running the service.

#include <signal.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "service/operator.h"
#include "service/seed_tables.h"
#include "service/server.h"

namespace {

void Usage() {
  std::cout <<
      R"(Usage:
  velloran7 [--registry FILE] [ManualStart]
      Run the service in the foreground. SIGTERM or SIGINT stops it.
      "ManualStart" as the first start argument keeps the game server offline.
  velloran7 [--registry FILE] --set NAME=VALUE
      Set a registry value: DataFolder or one of the manager settings
      )" << vl::ManagerNamesText() << R"(
  velloran7 [--registry FILE] --set-admin-password
      Set the administrator password (read without echo, or from standard input).
  velloran7 [--registry FILE] --show
      Print the registry values (the password hash is hidden).
  velloran7 [--registry FILE] --seed-tables[=COPIES]
      Define the starter ring games (COPIES sets of them, default 1) when the
      data folder holds none.

The registry file is FILE, else $VELLORAN_REGISTRY, else
$XDG_CONFIG_HOME/Korvale/Velloran 7/registry.conf.
)";
}

// Every player holds a socket; the usual soft limit of 1024 open files would
// refuse connections long before the machine runs out of anything.
void RaiseOpenFileLimit() {
  rlimit files{};
  // Nothing to do when the limit cannot be read or the soft limit already equals the hard one.
  if (getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur >= files.rlim_max) return;
  files.rlim_cur = files.rlim_max;
  // "Unlimited" is not accepted for open files; the kernel's ceiling is.
  if (std::FILE* f = files.rlim_max == RLIM_INFINITY ? std::fopen("/proc/sys/fs/nr_open", "r") : nullptr) {
    unsigned long ceiling = 0;
    if (std::fscanf(f, "%lu", &ceiling) == 1) files.rlim_cur = ceiling;
    std::fclose(f);
  }
  // A refusal is reported but does not stop the run; the service keeps the old limit.
  if (setrlimit(RLIMIT_NOFILE, &files) != 0) std::perror("velloran7: raising the open file limit");
}

int RunService(const vl::TServiceOptions& options) {
  // Block the stop signals in every thread; this one waits for them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  // Done before the service starts, so the threads it creates inherit the blocked mask and the
  // signals reach only the sigwait below.
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  // Writing to a socket whose peer has closed then returns an error instead of ending the process.
  signal(SIGPIPE, SIG_IGN);
  RaiseOpenFileLimit();

  vl::TVelloran7 service;
  std::string error;
  if (!service.ServiceStart(options, error)) {
    std::cerr << "Velloran 7 could not start: " << error << "\n";
    // Stopped even after a failed start, so whatever did start is shut down before exiting.
    service.ServiceStop();
    return 1;
  }
  std::cout << "Velloran 7 is running. Stop it with Ctrl+C or SIGTERM." << std::endl;
  int sig = 0;
  // Blocks until one of the blocked stop signals is pending.
  sigwait(&stopSignals, &sig);
  std::cout << "Velloran 7 is stopping." << std::endl;
  service.ServiceStop();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  vl::TServiceOptions options;
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string command, commandArg;
  std::size_t i = 0;
  // Options are read until the first argument that is not one, or until "--"; everything from
  // there on becomes the start arguments. Example: `--registry r.conf ManualStart` sets
  // registryPath to r.conf and stops at i = 2, so startArgs is ["ManualStart"].
  for (; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--registry" && i + 1 < args.size()) {
      options.registryPath = args[++i];
    } else if (a.rfind("--registry=", 0) == 0) {
      // 11 is the length of "--registry=".
      options.registryPath = a.substr(11);
    } else if (a == "--help" || a == "-h") {
      Usage();
      return 0;
    } else if (a == "--set" && i + 1 < args.size()) {
      command = "set";
      commandArg = args[++i];
    } else if (a == "--set-admin-password" || a == "--show") {
      // Strips the leading dashes, giving "set-admin-password" or "show"; a later command option
      // replaces an earlier one.
      command = a.substr(2);
    } else if (a == "--seed-tables" || a.rfind("--seed-tables=", 0) == 0) {
      command = "seed-tables";
      // 14 is the length of "--seed-tables="; a bare --seed-tables, or one with nothing after the
      // equals sign, means one copy.
      commandArg = a.size() > 14 ? a.substr(14) : "1";
    } else if (a == "--") {
      ++i;
      break;
    } else if (a.rfind("--", 0) == 0) {
      std::cerr << "Unknown option " << a << "\n";
      Usage();
      return 2;
    } else {
      break;
    }
  }
  options.startArgs.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());

  try {
    if (command == "set") return vl::OperatorSet(options.registryPath, commandArg, std::cout, std::cerr);
    // atoi gives 0 for text that is not a number.
    if (command == "seed-tables") return vl::OperatorSeedTables(options.registryPath, std::atoi(commandArg.c_str()), std::cout, std::cerr);
    if (command == "show") return vl::OperatorShow(options.registryPath, std::cout);
    if (command == "set-admin-password")
      return vl::OperatorSetAdminPassword(options.registryPath, std::cin, std::cout, std::cerr);
    // With no command, the remaining arguments start the service.
    return RunService(options);
  } catch (const std::exception& e) {
    // Any exception from a command or from starting the service ends the run with status 1.
    std::cerr << "velloran7: " << e.what() << "\n";
    return 1;
  }
}
