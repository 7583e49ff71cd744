#pragma once
// The registry file: the handful of values the service reads before its data
// folder is known ("ProgramPath", "DataFolder" and the fifteen manager
// settings). One "Name=Value" line per value, UTF-8; a backslash, CR and LF
// inside a value are written as \\, \r and \n. Writes replace the file
// atomically (temporary file + rename).

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace vl {

// The fifteen manager settings, in the order the service copies them.
struct TManagerSettings {
  struct Item {
    std::string_view name;
    std::string_view defaultValue;
  };
  static constexpr std::array<Item, 15> kItems{{
      {"AdminHash", ""},     {"AdminPath", "admin"}, {"AdminTimeout", "0"}, {"AdminWhitelist", ""},
      {"HTTPPort", "80"},    {"WSPort", "8080"},     {"SSL", "No"},         {"SSLKey", ""},
      {"SSLPassword", ""},   {"SSLCert", ""},        {"SSLRoot", ""},       {"SSLRedirect", "No"},
      {"HTTPSPort", "443"},  {"WSSPort", "8443"},    {"LocalIP", "All"},
  }};
  static bool IsManagerName(std::string_view name);

  // Values by name, in kItems order.
  std::array<std::string, 15> values;
};

class TRegistryFile {
 public:
  explicit TRegistryFile(std::string path) : path_(std::move(path)) {}

  const std::string& Path() const { return path_; }
  bool Exists() const;
  // Reads the file; a missing file reads as empty. Throws on a read error.
  void Load();
  // Writes every value atomically, creating the folder when missing.
  void Save() const;

  std::optional<std::string> Get(std::string_view name) const;
  // Every name and value, in name order.
  const std::map<std::string, std::string, std::less<>>& Values() const { return values_; }
  std::string GetOr(std::string_view name, std::string_view fallback) const;
  void Set(std::string_view name, std::string_view value);

  // The manager settings with their defaults for missing values.
  TManagerSettings ReadManagerSettings() const;

  static std::string Escape(std::string_view value);
  static std::string Unescape(std::string_view text);

 private:
  std::string path_;
  std::map<std::string, std::string, std::less<>> values_;
};

// Where the registry file lies: the explicit path, else $VELLORAN_REGISTRY,
// else $XDG_CONFIG_HOME (or ~/.config) + "/Korvale/Velloran 7/registry.conf".
std::string ResolveRegistryPath(const std::string& explicitPath);
// The default data folder: $XDG_DATA_HOME (or ~/.local/share) +
// "/Korvale/Velloran 7/".
std::string DefaultDataFolder();
// Adds the trailing "/" when missing.
std::string WithTrailingSlash(std::string folder);
// Full path of the running program.
std::string ProgramPath();

}  // namespace vl
