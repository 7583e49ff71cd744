#pragma once
// An accounts store of its own for a test: a temporary data folder, its own
// logbook and console queue, Accounts.db and PlayerData.db opened there, and
// readers of what reached the files.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "accounts/accounts_manager.h"
#include "accounts/player_data.h"
#include "core/db/sqlite.h"
#include "core/settings/settings_table.h"
#include "temp_folder.h"

namespace vl::testing {

// One Transactions row as stored.
struct TTxRow {
  std::string player, currency, change, balance, source;
};

// Sets settings for the life of a scope and puts back their defaults.
class ScopedSettings {
 public:
  ScopedSettings() = default;
  ScopedSettings(const ScopedSettings&) = delete;
  ScopedSettings& operator=(const ScopedSettings&) = delete;
  ~ScopedSettings() {
    for (TVarType vt : touched_) SysVar(vt).SetsValue(SysVar(vt).Default());
  }
  void Set(TVarType vt, const std::string& value) {
    touched_.push_back(vt);
    SysVar(vt).SetsValue(value);
  }

 private:
  std::vector<TVarType> touched_;
};

// Bookings as the callers of the books make them, in the words of the
// tests: a credit from a house account (false when refused), a debit to one
// (what it took), a set against one (the net change), a transfer between
// players (what moved) and an operator's change of one house account alone
// (its new balance) or of its balance (the net change).
inline bool Credit(TAccountsManager& m, TAccountData& a, TCurrency c, TAmount chips, const std::string& source,
                   const TLedgerSide& house) {
  return m.Book({house, a, c, chips, source}).NotRefused();
}
inline TAmount Debit(TAccountsManager& m, TAccountData& a, TCurrency c, TAmount chips, const std::string& source,
                     TAllowNegative rule, const TLedgerSide& house) {
  const TBookingResult r = m.Book({a, house, c, chips, source, rule});
  return r.Booked() ? r.moved : 0;
}
inline TAmount SetBalance(TAccountsManager& m, TAccountData& a, TCurrency c, TAmount chips, const std::string& source,
                          const TLedgerSide& house) {
  const TBookingResult r = m.Book({house, a, c, chips, source, negAllow, bmSetTo});
  return r.Booked() ? r.moved : 0;
}
inline TAmount Transfer(TAccountsManager& m, TAccountData& from, TAccountData& to, TCurrency c, TAmount chips,
                        const std::string& sourceOut, const std::string& sourceIn) {
  const TBookingResult r = m.Book({TLedgerSide(from, sourceOut), TLedgerSide(to, sourceIn), c, chips, "", negSkip});
  return r.Booked() ? r.moved : 0;
}
inline TAmount HouseInc(TAccountsManager& m, THouseKind kind, TCurrency c, TAmount amount, const std::string& source) {
  (void)(amount >= 0 ? m.Book({TLedgerSide::Outside(), kind, c, amount, source})
                     : m.Book({kind, TLedgerSide::Outside(), c, -amount, source}));
  return m.House().Balance(kind, c);
}
inline TAmount HouseSet(TAccountsManager& m, THouseKind kind, TCurrency c, TAmount amount, const std::string& source) {
  const TBookingResult r = m.Book({TLedgerSide::Outside(), kind, c, amount, source, negAllow, bmSetTo});
  return r.Booked() ? r.moved : 0;
}
inline TAmount HouseMove(TAccountsManager& m, THouseKind from, THouseKind to, TCurrency c, TAmount amount,
                         const std::string& source) {
  const TBookingResult r = m.Book({from, to, c, amount, source});
  return r.Booked() ? r.moved : 0;
}

// The stores of one "service run" in a data folder.
struct TStores {
  explicit TStores(const std::filesystem::path& folder, TLogData& log, TGUIUpdate& updates)
      : playerData(log), accounts(playerData, log, updates) {
    accountsMessage = accounts.LoadAccounts(folder);
    playerDataMessage = playerData.OpenDB(folder);
  }
  TPlayerData playerData;
  TAccountsManager accounts;
  std::string accountsMessage;
  std::string playerDataMessage;
};

class AccountsTest : public ::testing::Test {
 protected:
  AccountsTest() { Reopen(); }

  // A fresh manager on the same files, as after a restart.
  void Reopen() {
    stores_.reset();
    stores_ = std::make_unique<TStores>(dir_.Path(), log_, updates_);
    ASSERT_EQ(stores_->accountsMessage, "");
    ASSERT_EQ(stores_->playerDataMessage, "");
  }
  TAccountsManager& Accounts() { return stores_->accounts; }
  TPlayerData& Data() { return stores_->playerData; }
  THouseAccounts& House() { return stores_->accounts.House(); }

  VLRef<TAccountData> Add(const std::string& name) {
    auto acct = Accounts().AddAccount(name);
    EXPECT_TRUE(acct) << name;
    return acct;
  }
  VLRef<TAccountData> Get(const std::string& name) { return Accounts().Accounts().GetKeyObject(name); }

  bool Credit(TAccountData& a, TCurrency c, TAmount chips, const std::string& source, const TLedgerSide& house) {
    return testing::Credit(Accounts(), a, c, chips, source, house);
  }
  TAmount Debit(TAccountData& a, TCurrency c, TAmount chips, const std::string& source, TAllowNegative rule,
                const TLedgerSide& house) {
    return testing::Debit(Accounts(), a, c, chips, source, rule, house);
  }
  TAmount SetBalance(TAccountData& a, TCurrency c, TAmount chips, const std::string& source, const TLedgerSide& house) {
    return testing::SetBalance(Accounts(), a, c, chips, source, house);
  }
  TAmount Transfer(TAccountData& from, TAccountData& to, TCurrency c, TAmount chips, const std::string& sourceOut,
                   const std::string& sourceIn) {
    return testing::Transfer(Accounts(), from, to, c, chips, sourceOut, sourceIn);
  }
  TAmount HouseInc(THouseKind kind, TCurrency c, TAmount amount, const std::string& source) {
    return testing::HouseInc(Accounts(), kind, c, amount, source);
  }
  TAmount HouseSet(THouseKind kind, TCurrency c, TAmount amount, const std::string& source) {
    return testing::HouseSet(Accounts(), kind, c, amount, source);
  }

  void FlushAll() {
    Accounts().Flush();
    Data().Flush();
  }

  std::vector<std::string> Query(const std::string& file, const std::string& sql) {
    TDatabase db(dir_ / file, TDatabase::OpenMode::kExisting);
    TStatement st = db.Prepare(sql);
    std::vector<std::string> rows;
    while (st.NextRow()) {
      std::string row;
      for (int i = 0; i < st.ColumnCount(); ++i) row += (i ? "|" : "") + st.ColumnText(i);
      rows.push_back(row);
    }
    return rows;
  }

  // Every transaction in the order it was recorded.
  std::vector<TTxRow> Transactions() {
    FlushAll();
    TDatabase db(dir_ / "PlayerData.db", TDatabase::OpenMode::kExisting);
    TStatement st = db.Prepare("SELECT Player, Currency, Change, Balance, Source FROM Transactions ORDER BY rowid");
    std::vector<TTxRow> rows;
    while (st.NextRow()) {
      rows.push_back({st.ColumnText(0), st.ColumnText(1), st.ColumnText(2), st.ColumnText(3), st.ColumnText(4)});
    }
    return rows;
  }

  std::vector<std::string> Events() { return log_.EventLines(); }
  // True when some event line ends with the text.
  bool HasEvent(const std::string& text) {
    for (const auto& line : log_.EventLines()) {
      if (line.size() >= text.size() && line.compare(line.size() - text.size(), text.size(), text) == 0) return true;
    }
    return false;
  }

  TempFolder dir_;
  TLogData log_{{}, false};
  TGUIUpdate updates_;
  std::unique_ptr<TStores> stores_;
};

}  // namespace vl::testing
