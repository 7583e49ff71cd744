#pragma once
// Process-wide runtime values that are not settings and are never stored:
// the data folder, the online flag, identifier counters, traffic counters and
// the status figures. One lock guards them all; counters are bumped under its
// exclusive side so two threads never get the same identifier.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <shared_mutex>
#include <string>

namespace vl {

class TGlobalVar {
 public:
  TGlobalVar() = default;
  TGlobalVar(const TGlobalVar&) = delete;
  TGlobalVar& operator=(const TGlobalVar&) = delete;

  // Data folder, with a trailing "/".
  std::string DataFolder() const;
  void SetDataFolder(const std::string& folder);
  // The game server is online.
  bool Running() const;
  void SetRunning(bool running);

  // Session and blacklist identifiers: the counter + 1 as 8 uppercase hex
  // digits ("00000001" first). Admin identifiers: "A-" + 8 hex digits.
  std::string NextSessionID();
  std::string NextBlackListKey();
  std::string NextAdminID();
  // Numbering starts again at each game-server start.
  void ResetSessionID();

  // Traffic on all listeners since the last reset.
  void SumBytesIn(std::uint64_t count);
  void SumBytesOut(std::uint64_t count);
  // Return the total so far and start again from 0.
  std::uint64_t ResetBytesIn();
  std::uint64_t ResetBytesOut();
  std::uint64_t BytesIn() const;
  std::uint64_t BytesOut() const;

  // Status figures, sampled by the status refresh.
  double CPUPercent() const;
  void SetCPUPercent(double percent);
  std::int64_t Memory() const;  // KB
  void SetMemory(std::int64_t kb);
  int Threads() const;
  void SetThreads(int threads);
  int Logins() const;
  void SetLogins(int logins);
  int FilledSeats() const;
  void SetFilledSeats(int seats);
  std::int64_t UpSeconds() const;
  void SetUpSeconds(std::int64_t seconds);
  std::string UpTime() const;
  void SetUpTime(const std::string& text);

  // Directory listing.
  std::uint64_t LastRefresh() const;  // millisecond tick, 0 = never
  void SetLastRefresh(std::uint64_t tick);
  bool Listed() const;
  void SetListed(bool listed);
  std::string URLDec() const;
  void SetURLDec(const std::string& url);
  std::string URLEnc() const;
  void SetURLEnc(const std::string& url);
  std::string URLSalt() const;
  void SetURLSalt(const std::string& salt);
  std::string URLCRC() const;
  void SetURLCRC(const std::string& crc);

  // Loaded media.
  std::uint32_t ImageCheckSum() const;
  void SetImageCheckSum(std::uint32_t sum);
  std::uint32_t AudioCheckSum() const;
  void SetAudioCheckSum(std::uint32_t sum);
  int AvatarCount() const;
  void SetAvatarCount(int count);

  // The font family for a language (0 = default, 1..5 custom): "FontFamily"
  // for 0, "FontFamily1".."FontFamily5" otherwise, falling back to
  // "FontFamily" when the language's own is blank.
  static std::string FontFamily(int language);

 private:
  template <typename T>
  T Read(const T& field) const {
    std::shared_lock lock(lock_);
    return field;
  }
  template <typename T, typename V>
  void Write(T& field, V&& value) {
    std::unique_lock lock(lock_);
    field = std::forward<V>(value);
  }

  mutable std::shared_mutex lock_;
  std::string FDataFolder;
  bool FRunning = false;
  std::int64_t FNextSessionID = 0;
  std::int64_t FNextAdminID = 0;
  std::int64_t FNextBlacklistKey = 0;
  std::atomic<std::uint64_t> FBytesIn{0};
  std::atomic<std::uint64_t> FBytesOut{0};
  double FCPUPercent = 0;
  std::int64_t FMemory = 0;
  int FThreads = 0;
  int FLogins = 0;
  int FFilledSeats = 0;
  std::int64_t FUpSeconds = 0;
  std::string FUpTime;
  std::uint64_t FLastRefresh = 0;
  bool FListed = false;
  std::string FURLDec;
  std::string FURLEnc;
  std::string FURLSalt;
  std::string FURLCRC;
  std::uint32_t FImageCheckSum = 0;
  std::uint32_t FAudioCheckSum = 0;
  int FAvatarCount = 0;
};

// The process's runtime values.
TGlobalVar& GlobalVar();

}  // namespace vl
