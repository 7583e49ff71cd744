/*
 * Holds the process-wide runtime values. Most getters and setters go through Read and Write, which
 * take lock_ shared for a read and exclusive for a write. The byte counters are atomics touched
 * without that lock. Each identifier counter is incremented and formatted under one exclusive
 * lock, so each call gets a distinct number. FontFamily reads only the settings table and touches
 * no field of this class.
 */
#include "core/settings/global_var.h"

#include <array>
#include <utility>

#include "core/helpers/amount.h"
#include "core/settings/settings_table.h"
#include "core/helpers/strings.h"

namespace vl {

namespace {
// Only the low 32 bits are formatted, so a counter of 0x100000001 gives the same text as a counter
// of 1.
std::string Hex8(std::int64_t n) { return FormatHex8(static_cast<std::uint32_t>(n)); }
}  // namespace

std::string TGlobalVar::DataFolder() const { return Read(FDataFolder); }
void TGlobalVar::SetDataFolder(const std::string& folder) {
  // Adds "/" unless the folder is empty or already ends in one: "data" is stored as "data/",
  // "data/" stays as it is, and "" stays empty.
  Write(FDataFolder, !folder.empty() && folder.back() != '/' ? folder + "/" : folder);
}
bool TGlobalVar::Running() const { return Read(FRunning); }
void TGlobalVar::SetRunning(bool running) { Write(FRunning, running); }

std::string TGlobalVar::NextSessionID() {
  // The increment and the formatting happen in one exclusive section, so no two callers read the
  // same counter value. The first call after a reset returns "00000001".
  std::unique_lock lock(lock_);
  return Hex8(++FNextSessionID);
}

std::string TGlobalVar::NextBlackListKey() {
  std::unique_lock lock(lock_);
  return Hex8(++FNextBlacklistKey);
}

std::string TGlobalVar::NextAdminID() {
  std::unique_lock lock(lock_);
  return "A-" + Hex8(++FNextAdminID);
}

// Only the session counter restarts; the blacklist and admin counters keep counting.
void TGlobalVar::ResetSessionID() { Write(FNextSessionID, 0); }

// Counted on every network write and read: a lock-free add.
void TGlobalVar::SumBytesIn(std::uint64_t count) { FBytesIn.fetch_add(count, std::memory_order_relaxed); }
// A relaxed add orders nothing else, so only the total counts.
void TGlobalVar::SumBytesOut(std::uint64_t count) { FBytesOut.fetch_add(count, std::memory_order_relaxed); }
// The exchange reads the total and zeroes it in one atomic step, so bytes added between a read and
// a reset are never lost.
std::uint64_t TGlobalVar::ResetBytesIn() { return FBytesIn.exchange(0); }
std::uint64_t TGlobalVar::ResetBytesOut() { return FBytesOut.exchange(0); }
std::uint64_t TGlobalVar::BytesIn() const { return FBytesIn.load(); }
std::uint64_t TGlobalVar::BytesOut() const { return FBytesOut.load(); }

double TGlobalVar::CPUPercent() const { return Read(FCPUPercent); }
void TGlobalVar::SetCPUPercent(double percent) { Write(FCPUPercent, percent); }
std::int64_t TGlobalVar::Memory() const { return Read(FMemory); }
void TGlobalVar::SetMemory(std::int64_t kb) { Write(FMemory, kb); }
int TGlobalVar::Threads() const { return Read(FThreads); }
void TGlobalVar::SetThreads(int threads) { Write(FThreads, threads); }
int TGlobalVar::Logins() const { return Read(FLogins); }
void TGlobalVar::SetLogins(int logins) { Write(FLogins, logins); }
int TGlobalVar::FilledSeats() const { return Read(FFilledSeats); }
void TGlobalVar::SetFilledSeats(int seats) { Write(FFilledSeats, seats); }
std::int64_t TGlobalVar::UpSeconds() const { return Read(FUpSeconds); }
void TGlobalVar::SetUpSeconds(std::int64_t seconds) { Write(FUpSeconds, seconds); }
std::string TGlobalVar::UpTime() const { return Read(FUpTime); }
void TGlobalVar::SetUpTime(const std::string& text) { Write(FUpTime, text); }

std::uint64_t TGlobalVar::LastRefresh() const { return Read(FLastRefresh); }
void TGlobalVar::SetLastRefresh(std::uint64_t tick) { Write(FLastRefresh, tick); }
bool TGlobalVar::Listed() const { return Read(FListed); }
void TGlobalVar::SetListed(bool listed) { Write(FListed, listed); }
std::string TGlobalVar::URLDec() const { return Read(FURLDec); }
void TGlobalVar::SetURLDec(const std::string& url) { Write(FURLDec, url); }
std::string TGlobalVar::URLEnc() const { return Read(FURLEnc); }
void TGlobalVar::SetURLEnc(const std::string& url) { Write(FURLEnc, url); }
std::string TGlobalVar::URLSalt() const { return Read(FURLSalt); }
void TGlobalVar::SetURLSalt(const std::string& salt) { Write(FURLSalt, salt); }
std::string TGlobalVar::URLCRC() const { return Read(FURLCRC); }
void TGlobalVar::SetURLCRC(const std::string& crc) { Write(FURLCRC, crc); }

std::uint32_t TGlobalVar::ImageCheckSum() const { return Read(FImageCheckSum); }
void TGlobalVar::SetImageCheckSum(std::uint32_t sum) { Write(FImageCheckSum, sum); }
std::uint32_t TGlobalVar::AudioCheckSum() const { return Read(FAudioCheckSum); }
void TGlobalVar::SetAudioCheckSum(std::uint32_t sum) { Write(FAudioCheckSum, sum); }
int TGlobalVar::AvatarCount() const { return Read(FAvatarCount); }
void TGlobalVar::SetAvatarCount(int count) { Write(FAvatarCount, count); }

std::string TGlobalVar::FontFamily(int language) {
  static constexpr std::array<TVarType, 5> kCustom = {vtFontFamily1, vtFontFamily2, vtFontFamily3,
                                                      vtFontFamily4, vtFontFamily5};
  // Languages 1 to 5 pick FontFamily1 to FontFamily5 through kCustom. A value that trims to blank,
  // or any language outside 1..5 (0 included), falls back to FontFamily. The custom value is
  // returned untrimmed.
  if (language >= 1 && language <= 5) {
    std::string family = SysVar(kCustom[static_cast<std::size_t>(language - 1)]).GetsValue();
    if (!Trim(family).empty()) return family;
  }
  return SysVar(vtFontFamily).GetsValue();
}

// A function-local static, built on the first call; Settings() binds its table to this same
// object.
TGlobalVar& GlobalVar() {
  static TGlobalVar globals;
  return globals;
}

}  // namespace vl
