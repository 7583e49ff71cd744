/*
 * Keeps the registry as a text file of Name=Value lines. Load reads it into values_, Get, GetOr
 * and Set work on that copy, and Save writes it back whole through a temporary file. Values pass
 * through Escape on save and Unescape on load, so CR, LF and backslash fit on one line each. The
 * path helpers choose the registry and data locations from the environment.
 */
#include "service/registry_file.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace vl {

namespace fs = std::filesystem;

bool TManagerSettings::IsManagerName(std::string_view name) {
  // Exact, case-sensitive match against the names in kItems.
  for (const auto& item : kItems)
    if (item.name == name) return true;
  return false;
}

bool TRegistryFile::Exists() const {
  std::error_code ec;
  return fs::exists(path_, ec);
}

// Only backslash, CR and LF are escaped: "a\nb" with a real newline is stored as the four
// characters a, \, n, b.
std::string TRegistryFile::Escape(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (char c : value) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      default: out += c;
    }
  }
  return out;
}

std::string TRegistryFile::Unescape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Any other escaped character stands for itself ("\x" gives "x"), and a lone backslash at the
    // end is kept as is.
    if (text[i] == '\\' && i + 1 < text.size()) {
      const char n = text[++i];
      out += n == 'r' ? '\r' : n == 'n' ? '\n' : n;
    } else {
      out += text[i];
    }
  }
  return out;
}

void TRegistryFile::Load() {
  values_.clear();
  std::ifstream in(path_, std::ios::binary);
  if (!in) {
    // A file that does not exist yet is an empty registry; one that exists but cannot be opened is
    // an error.
    if (!Exists()) return;
    throw std::runtime_error("Cannot read registry file " + path_);
  }
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    const auto eq = line.find('=');
    // Lines without '=' or with an empty name are skipped; a name given twice keeps its last
    // value.
    if (eq == std::string::npos || eq == 0) continue;
    values_[line.substr(0, eq)] = Unescape(std::string_view(line).substr(eq + 1));
  }
  if (in.bad()) throw std::runtime_error("Cannot read registry file " + path_);
}

void TRegistryFile::Save() const {
  const fs::path target(path_);
  if (target.has_parent_path()) fs::create_directories(target.parent_path());
  // The process id in the temporary name keeps two processes from writing the same temporary file.
  // The rename then replaces the target in one step. Comment lines read by Load are not carried
  // over, only the fixed header.
  const fs::path temp = target.string() + ".tmp" + std::to_string(getpid());
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("Cannot write registry file " + temp.string());
    out << "# Velloran 7 registry: Name=Value, one per line\n";
    for (const auto& [name, value] : values_) out << name << '=' << Escape(value) << '\n';
    out.flush();
    // Checking the stream after flush catches write errors, such as a full disk, before the old
    // file is replaced.
    if (!out) throw std::runtime_error("Cannot write registry file " + temp.string());
  }
  std::error_code ec;
  fs::rename(temp, target, ec);
  if (ec) {
    fs::remove(temp, ec);
    throw std::runtime_error("Cannot replace registry file " + path_);
  }
}

std::optional<std::string> TRegistryFile::Get(std::string_view name) const {
  auto it = values_.find(name);
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

std::string TRegistryFile::GetOr(std::string_view name, std::string_view fallback) const {
  auto v = Get(name);
  return v ? *v : std::string(fallback);
}

void TRegistryFile::Set(std::string_view name, std::string_view value) {
  values_[std::string(name)] = std::string(value);
}

TManagerSettings TRegistryFile::ReadManagerSettings() const {
  TManagerSettings m;
  for (std::size_t i = 0; i < TManagerSettings::kItems.size(); ++i)
    m.values[i] = GetOr(TManagerSettings::kItems[i].name, TManagerSettings::kItems[i].defaultValue);
  return m;
}

namespace {
std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  // An unset or empty HOME falls back to /root.
  return home && *home ? home : "/root";
}
std::string EnvOr(const char* name, const std::string& fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::string(v) : fallback;
}
}  // namespace

std::string ResolveRegistryPath(const std::string& explicitPath) {
  if (!explicitPath.empty()) return explicitPath;
  if (const char* env = std::getenv("VELLORAN_REGISTRY"); env && *env) return env;
  // With no explicit path and no VELLORAN_REGISTRY, HOME=/home/u and no XDG_CONFIG_HOME put the
  // file under /home/u/.config.
  return EnvOr("XDG_CONFIG_HOME", HomeFolder() + "/.config") + "/Korvale/Velloran 7/registry.conf";
}

std::string DefaultDataFolder() {
  return EnvOr("XDG_DATA_HOME", HomeFolder() + "/.local/share") + "/Korvale/Velloran 7/";
}

std::string WithTrailingSlash(std::string folder) {
  // An empty folder becomes "/".
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

std::string ProgramPath() {
  std::error_code ec;
  auto p = fs::read_symlink("/proc/self/exe", ec);
  // Empty when /proc/self/exe cannot be read.
  return ec ? std::string() : p.string();
}

}  // namespace vl
