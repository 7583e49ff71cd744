/*
 * Implements the command-line operator actions on the registry file. Each action loads the file
 * through LoadRegistry, reads or changes values with TRegistryFile and saves it back, writing
 * results to out and problems to err. Return values are process exit codes: 0 for success, 2 for a
 * malformed or refused --set, and 1 for a password that could not be read or confirmed.
 */
#include "service/operator.h"

#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>

#include "core/helpers/hash.h"
#include "rules/random.h"
#include "service/registry_file.h"

namespace vl {

namespace {

TRegistryFile LoadRegistry(const std::string& registryPath) {
  // The path is resolved as ResolveRegistryPath does (explicit path, then environment, then
  // default location); a file that does not exist yet loads as empty.
  TRegistryFile reg(ResolveRegistryPath(registryPath));
  reg.Load();
  return reg;
}

// Reads one line from the terminal with echo off.
bool ReadHidden(const char* prompt, std::string& out, std::ostream& shown) {
  termios old{};
  // Fails at once when standard input is not a terminal.
  if (tcgetattr(STDIN_FILENO, &old) != 0) return false;
  termios quiet = old;
  quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
  shown << prompt << std::flush;
  // TCSAFLUSH also discards input typed before the prompt; echo is restored whether or not a line
  // was read.
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  const bool ok = static_cast<bool>(std::getline(std::cin, out));
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &old);
  // The Enter key was not echoed, so the newline is written here.
  shown << "\n";
  return ok;
}

}  // namespace

std::string ManagerNamesText() {
  std::string out;
  for (const auto& item : TManagerSettings::kItems) {
    if (!out.empty()) out += ", ";
    out += item.name;
  }
  return out;
}

int OperatorSet(const std::string& registryPath, const std::string& assignment, std::ostream& out,
                std::ostream& err) {
  const auto eq = assignment.find('=');
  // An '=' at position 0 means an empty name; an empty value after '=' is accepted and stored.
  if (eq == std::string::npos || eq == 0) {
    err << "Expected NAME=VALUE\n";
    return 2;
  }
  const std::string name = assignment.substr(0, eq);
  const std::string value = assignment.substr(eq + 1);
  // RebootCommand: what the API's SystemReboot runs; only the operator's
  // file names it, never the API.
  if (name != "DataFolder" && name != "RebootCommand" && !TManagerSettings::IsManagerName(name)) {
    err << name << " is not a registry value (DataFolder, RebootCommand, " << ManagerNamesText() << ")\n";
    return 2;
  }
  // AdminHash passes the name check above as a manager setting, so it is refused separately here.
  if (name == "AdminHash") {
    err << "Use --set-admin-password to change the administrator password\n";
    return 2;
  }
  TRegistryFile reg = LoadRegistry(registryPath);
  reg.Set(name, value);
  reg.Save();
  out << name << " set in " << reg.Path() << "\n";
  return 0;
}

int OperatorShow(const std::string& registryPath, std::ostream& out) {
  TRegistryFile reg = LoadRegistry(registryPath);
  out << "Registry file: " << reg.Path() << (reg.Exists() ? "" : " (not created yet)") << "\n";
  out << "ProgramPath=" << reg.GetOr("ProgramPath", "") << "\n";
  out << "DataFolder=" << reg.GetOr("DataFolder", "") << "\n";
  out << "RebootCommand=" << reg.GetOr("RebootCommand", "") << "\n";
  const TManagerSettings m = reg.ReadManagerSettings();
  for (std::size_t i = 0; i < m.values.size(); ++i) {
    const auto name = TManagerSettings::kItems[i].name;
    // Secret values are masked only when set, so an empty one shows as empty; the other manager
    // values are escaped so a newline prints as \n.
    const bool secret = (name == "AdminHash" || name == "SSLPassword") && !m.values[i].empty();
    out << name << "=" << (secret ? "**********" : TRegistryFile::Escape(m.values[i])) << "\n";
  }
  return 0;
}

int OperatorSetAdminPassword(const std::string& registryPath, std::istream& in, std::ostream& out,
                             std::ostream& err) {
  std::string password;
  // A second entry for confirmation is asked for only on an interactive terminal read through
  // std::cin; any other stream supplies one unconfirmed line.
  if (isatty(STDIN_FILENO) && &in == &std::cin) {
    std::string again;
    if (!ReadHidden("New administrator password: ", password, out) ||
        !ReadHidden("Repeat the password: ", again, out)) {
      err << "No password read\n";
      return 1;
    }
    if (password != again) {
      err << "The passwords differ; nothing changed\n";
      return 1;
    }
  } else if (!std::getline(in, password)) {
    err << "No password read\n";
    return 1;
  }
  // Strips a CR left by CRLF input.
  if (!password.empty() && password.back() == '\r') password.pop_back();
  TRegistryFile reg = LoadRegistry(registryPath);
  // An empty password clears the hash, which leaves the console without login.
  reg.Set("AdminHash", password.empty() ? std::string() : SaltedHash(password, RandomHex(4)));
  reg.Save();
  out << "AdminHash set in " << reg.Path() << "\n";
  return 0;
}

}  // namespace vl
