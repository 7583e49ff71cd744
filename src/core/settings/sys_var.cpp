/*
 * Holds one setting's text under its own reader-writer lock. The catalogue constructor copies key,
 * default, caption, help, edit type and flags from the setting's catalogue entry. The typed
 * getters parse the text under a shared lock, and every setter goes through Store, which replaces
 * the value and writes it to the owning table's System.db store while holding the lock
 * exclusively. Load takes the stored row, or saves the default when there is none. Store errors
 * are logged only after the lock is released. DisplayValue shapes what the console shows.
 */
#include "core/settings/sys_var.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <climits>
#include <memory>
#include <mutex>
#include <vector>

#include "core/helpers/chat.h"
#include "core/helpers/utf8.h"
#include "core/logs/log_data.h"
#include "core/settings/settings_table.h"
#include "core/helpers/number.h"

namespace vl {

namespace {

// The machine's own IPv4 addresses other than loopback, in interface order.
std::vector<std::string> LocalAddresses() {
  std::vector<std::string> out;
  ifaddrs* raw = nullptr;
  if (getifaddrs(&raw) != 0) return out;
  // The unique_ptr frees the interface list on every return path, including each continue and the
  // final return.
  std::unique_ptr<ifaddrs, decltype(&freeifaddrs)> list(raw, &freeifaddrs);
  for (const ifaddrs* a = raw; a != nullptr; a = a->ifa_next) {
    if (a->ifa_addr == nullptr || a->ifa_addr->sa_family != AF_INET) continue;
    char text[INET_ADDRSTRLEN] = {};
    const auto* in = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
    if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof text) == nullptr) continue;
    std::string address(text);
    // Loopback is left out here because DisplayValue always puts it first.
    if (address == "127.0.0.1") continue;
    bool seen = false;
    // An address held by two interfaces is listed once, at its first position.
    for (const auto& s : out) seen = seen || s == address;
    if (!seen) out.push_back(address);
  }
  return out;
}

bool IsSecret(TVarType vt) {
  return vt == vtAdminHash || vt == vtAPIHash || vt == vtSitePassword || vt == vtSMTPPassword ||
         vt == vtSSLPassword;
}

bool IsLongText(TVarType vt) {
  switch (vt) {
    case vtChatEmoticons:
    case vtChatFilter:
    case vtSiteDescription:
    case vtSiteFAQ:
    case vtSiteNews:
    case vtWebBottomHTML:
    case vtWebHeadHTML:
    case vtWebLeftHTML:
    case vtWebRightHTML:
    case vtWebTopHTML:
      return true;
    default:
      return false;
  }
}

}  // namespace

TSysVar::TSysVar(TSettingsTable& owner, TVarType varType)
    : owner_(owner),
      FKey(CatalogueEntry(varType).key),
      FDefault(CatalogueEntry(varType).defaultValue),
      FDesc(CatalogueEntry(varType).caption),
      FHelp(CatalogueEntry(varType).help),
      FVarType(varType),
      FEditType(CatalogueEntry(varType).editType),
      FFlags(CatalogueEntry(varType).flags),
      FValue(FDefault) {}

// A heading has an empty key, default and value; Store and Load return at once for it, so it never
// reaches System.db.
TSysVar::TSysVar(TSettingsTable& owner, std::string_view heading, std::string_view text)
    : owner_(owner), FDesc(heading), FHelp(text), FVarType(vtHeader), FEditType(etNone), FFlags(afNone) {}

bool TSysVar::GetbValue() const {
  std::shared_lock lock(lock_);
  return ParseYesNo(FValue, false);
}

int TSysVar::GetiValue() const {
  std::shared_lock lock(lock_);
  // Text that ParseWholeAs<int> does not accept reads as 0, and a leading '+' is allowed.
  return ParseWholeAs<int>(FValue, {.plus = true}).value_or(0);
}

TAmount TSysVar::GetcValue() const {
  std::shared_lock lock(lock_);
  return ParseAmount(FValue, 0);
}

std::string TSysVar::GetsValue() const {
  std::shared_lock lock(lock_);
  return FValue;
}

void TSysVar::SetbValue(bool value) { Store(value ? "Yes" : "No"); }
void TSysVar::SetiValue(std::int64_t value) { Store(std::to_string(value)); }
void TSysVar::SetcValue(TAmount value) { Store(FormatAmount(value)); }
void TSysVar::SetsValue(std::string_view value) { Store(std::string(value)); }

void TSysVar::Store(std::string value) {
  // Headings keep their default for good.
  if (IsHeading()) return;
  std::string error;
  {
    std::unique_lock lock(lock_);
    // The new value is kept in memory even if the save below fails; the failure only reaches the
    // error log.
    FValue = std::move(value);
    // Before the store is ready, TrySaveSetting ignores the write and returns "", so setters
    // called before the build change only the value in memory.
    error = owner_.Store().TrySaveSetting(FKey, FValue);
  }
  // The error log reads settings, so it is written after the lock is gone.
  if (!error.empty()) LogData().AddError(error);
}

void TSysVar::Load() {
  if (IsHeading()) return;
  std::string error;
  {
    std::unique_lock lock(lock_);
    // The lookup ignores letter case, so a row stored as "logdays" still loads into the setting
    // "LogDays".
    if (auto stored = owner_.Store().StoredValue(FKey)) {
      FValue = std::move(*stored);
    } else {
      FValue = FDefault;
      error = owner_.Store().TrySaveSetting(FKey, FDefault);
    }
  }
  if (!error.empty()) LogData().AddError(error);
}

bool TSysVar::IsSecret() const { return vl::IsSecret(FVarType); }

std::string TSysVar::DisplayValue() const {
  if (IsHeading()) return {};
  const std::string value = GetsValue();
  // An empty value is returned before the secret test, so an unset password shows blank rather
  // than stars.
  if (value.empty()) return value;
  if (IsSecret()) return kSecretMask;
  // Counts UTF-8 characters, not bytes.
  if (IsLongText(FVarType)) return "Chars: " + std::to_string(Utf8Length(value));
  if (FVarType == vtLocalIP && value == "All") {
    std::string text = "All (127.0.0.1";
    for (const auto& address : LocalAddresses()) text += ", " + address;
    return text + ")";
  }
  return value;
}

}  // namespace vl
