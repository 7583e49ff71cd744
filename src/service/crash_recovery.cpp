/*
 * Restores the stakes left in crash-protection files at service start. The folder's .dat files are
 * taken in sorted name order, and each file name gives the kind, the currency and the game. Each
 * line of a file is booked to a player through TAccountsManager::Book and logged through TLogData.
 * A file is removed only after its bookings are flushed, so a throw part-way leaves the current
 * file and all later ones for the next start. The return counts only the entries whose bookings
 * were all accepted.
 */
#include "service/crash_recovery.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "core/helpers/datetime.h"
#include "core/helpers/escape.h"
#include "platform/clock.h"

namespace vl {

namespace {

// Strips spaces, tabs, CR and LF at both ends; text made only of those characters gives an empty
// string.
std::string Trim(std::string s) {
  const auto b = s.find_first_not_of(" \t\r\n");
  const auto e = s.find_last_not_of(" \t\r\n");
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// The file's last modification time, converted from the file clock to system milliseconds and then
// to local time, as the text that ends the event line.
std::string FileTime(const std::filesystem::path& file) {
  const auto ft = std::filesystem::last_write_time(file);
  const auto sys = std::chrono::file_clock::to_sys(ft);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(sys.time_since_epoch()).count();
  return FormatDateTime(19, UtcToLocal(ms));
}

}  // namespace

int CrashRecovery(const std::filesystem::path& folder, TAccountsManager& accounts, TLogData& log) {
  std::error_code ec;
  // A missing folder, or one whose check fails, means nothing to restore; the directory listing
  // below throws on its own errors.
  if (!std::filesystem::is_directory(folder, ec)) return 0;
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.is_regular_file() && entry.path().extension() == ".dat") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  int count = 0;
  for (const auto& file : files) {
    const std::string name = file.filename().string();
    // kind(4) "-" letter "-" game ".dat"
    if (name.size() < 12 || name[4] != '-' || name[6] != '-') {
      log.AddError("Crash recovery file name not understood, left in place: " + name);
      continue;
    }
    const std::string kind = name.substr(0, 4);
    // Only 'S' or 's' selects the secondary currency; any other letter books in the primary one.
    const bool secondary = name[5] == 'S' || name[5] == 's';
    const TCurrency currency = secondary ? TCurrency::Secondary : TCurrency::Primary;
    // The game is the text between the second dash and the four-character extension: for
    // "Ring-S-Table%20A.dat" (size 20) it is substr(7, 9), "Table%20A", then percent-decoded; the
    // size check of 12 still admits an empty game name.
    const std::string game = PercentDecodeBytes(name.substr(7, name.size() - 11));
    const std::string when = FileTime(file);

    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + file.string());
    std::stringstream buffer;
    buffer << in.rdbuf();
    if (in.bad()) throw std::runtime_error("cannot read " + file.string());
    std::string text = buffer.str();
    // A leading UTF-8 byte order mark is dropped so it does not become part of the first player
    // name.
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);

    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.empty()) continue;
      const auto eq = line.find('=');
      const std::string player = line.substr(0, eq);
      // A line without '=' keeps the whole line as the player name and an empty value, and is
      // reported as invalid below.
      std::string value = eq == std::string::npos ? std::string() : line.substr(eq + 1);
      std::string ticket;
      // For a tournament line "bob=150+10|T7" the ticket is "T7", the entry "150" and the fee
      // "10"; for Ring the '+' is not split off and stays in the amount text.
      if (const auto bar = value.find('|'); bar != std::string::npos) {
        ticket = Trim(value.substr(bar + 1));
        value = value.substr(0, bar);
      }
      std::string second = "0";
      if (kind != "Ring") {
        if (const auto plus = value.find('+'); plus != std::string::npos) {
          second = Trim(value.substr(plus + 1));
          value = value.substr(0, plus);
        }
      }
      // ParseAmount falls back to -1, so both unparsable text and negative amounts fail the check
      // below.
      const TAmount first = ParseAmount(Trim(value), -1);
      const TAmount other = ParseAmount(second, -1);
      if (eq == std::string::npos || first < 0 || other < 0) {
        log.AddError("Invalid crash recovery file entry found for player " + player + " in " + game);
        continue;
      }
      auto acct = accounts.Accounts().GetKeyObject(player);
      if (!acct) {
        log.AddError("Unknown player " + player + " found in crash recovery file for " + game);
        continue;
      }
      // Each credit is one booking against the house account that held the
      // chips, so the house side moves with it.
      const std::string source = "Crash recovery from " + game;
      auto credit = [&](TAmount amount, THouseKind from) {
        // A zero amount books nothing and counts as success; because of &&, a refused tournament
        // credit means the fee credit is not attempted.
        if (amount <= 0) return true;
        return accounts.Book({TLedgerSide(from, source), *acct, currency, amount, "Crash Recovery"}).NotRefused();
      };
      bool ok = true;
      if (kind == "Ring") {
        ok = credit(first, hkRing);
      } else {
        ok = credit(first, hkTourney) && credit(other, hkFee);
      }
      // The ticket is given back and the account saved even when a booking was refused; only the
      // event line and the count depend on success.
      if (!ticket.empty()) acct->AddTicket(ticket, "Crash Recovery");
      acct->SaveAccount();
      if (!ok) continue;  // the refusal is in the error log already
      log.AddEvent("Account", player + " crash recovery from " + game + " (" + kind + ") " + when);
      ++count;
    }
    // The refunds must be on disk before the file that proves them goes.
    accounts.Flush();
    // Reuses the error code from the folder check; a failed delete throws, so a file whose entries
    // were already credited is never silently left behind.
    std::filesystem::remove(file, ec);
    if (ec) throw std::runtime_error("cannot delete " + file.string() + ": " + ec.message());
  }
  return count;
}

}  // namespace vl
