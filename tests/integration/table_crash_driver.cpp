// A process that seats players at several ring tables in a data folder and
// stops in the middle of a hand, so a test can kill it there. Usage:
// table_crash_driver DATAFOLDER. Prints "player=balance" for what each
// player must own once the tables are settled, then "READY", then waits to
// be killed.

#include <unistd.h>

#include <iostream>
#include <map>

#include "accounts/accounts_manager.h"
#include "accounts/player_data.h"
#include "tables/accounts_ledger.h"
#include "tables/crash_file.h"
#include "tables/ring_table.h"

using namespace vl;

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::filesystem::path folder = argv[1];
  TLogData log({}, false);
  TGUIUpdate updates;
  TPlayerData data(log);
  TAccountsManager accounts(data, log, updates);
  if (!accounts.LoadAccounts(folder).empty() || !data.OpenDB(folder).empty()) return 3;
  TAccountsLedger primary(accounts, TCurrency::Primary), secondary(accounts, TCurrency::Secondary);
  ITableOutbox outbox;
  IHandHistory history;
  std::vector<std::unique_ptr<TRingTable>> tables;
  const char* names[] = {"Table/1", "Two", "Three"};
  for (int t = 0; t < 3; ++t) {
    TRingDefinition def;
    def.FGameID = names[t];
    def.FPrimaryCurrency = t != 2;
    def.FRakePercent.fill(5 * kChip);
    TRingTableOptions options;
    options.crashFolder = folder / "CrashProtect";
    std::filesystem::create_directories(options.crashFolder);
    tables.push_back(std::make_unique<TRingTable>(def, def.FPrimaryCurrency ? static_cast<ITableLedger&>(primary)
                                                                            : static_cast<ITableLedger&>(secondary),
                                                  outbox, history, log, options));
    auto& table = *tables.back();
    table.StartGame("driver");
    table.Pause(false);
    for (int p = 0; p < 3; ++p) {
      const std::string player = "p" + std::to_string(t) + std::to_string(p);
      auto acct = accounts.AddAccount(player);
      for (TCurrency c : {TCurrency::Primary, TCurrency::Secondary}) {
        if (!accounts.Book({hkMaster, *acct, c, 3000 * kChip, "driver", negAllow, bmSetTo}).Booked()) return 5;
      }
      acct->SaveAccount();
      table.Request({.command = TTableCommand::tcSeatRequest, .player = player});
      table.Request({.command = TTableCommand::tcSeatPlayer, .player = player, .buyIn = (500 + 100 * p) * kChip});
    }
    table.Resume();
    table.WaitQuiet();
    // Chips into the pot: two calls, then the hand waits for a decision.
    for (int i = 0; i < 2; ++i) {
      auto [who, buttons] = table.Deciding();
      if (who.empty()) break;
      table.Request({.command = TTableCommand::tcButtonClick, .player = who, .button = TTableButton::tbCall});
      table.WaitQuiet();
    }
    if (!table.InHand()) return 4;
  }
  accounts.Flush();
  for (auto& table : tables) {
    const bool primaryTable = table->Name() != "Three";
    for (const auto& [player, chips] : table->Holdings()) {
      auto acct = accounts.Accounts().GetKeyObject(player);
      std::cout << player << "=" << FormatAmount(acct->Balance(TCurrency::Primary) + (primaryTable ? chips : 0)) << ","
                << FormatAmount(acct->Balance(TCurrency::Secondary) + (primaryTable ? 0 : chips)) << "\n";
    }
  }
  std::cout << "READY" << std::endl;
  for (;;) pause();
}
