#pragma once
// One ring game (cash table) as registered in the ring games registry under
// its table name: its definition and its status. Other threads read it
// through the getters, each of which takes the object's Lock.

#include <string>
#include <vector>

#include "core/helpers/amount.h"
#include "core/objects/vl_object.h"
#include "ring/rake.h"

namespace vl {

enum TRingStatus { rsClosed, rsCloseNow, rsCloseHand, rsPaused, rsRunning, rsWaiting };

// The definition fields of a table, one per ring game property. A new table
// starts with 10 seats and a smallest chip of 1; the rest as the property
// defaults.
struct TRingDefinition {
  std::string FGameID;
  std::string FCreator;
  std::string FDescription;
  bool FAutoStart = true;
  std::string FGameType = "No Limit Hold'em";
  std::string FMixedList;
  int FMixedHands = 0;
  std::string FPassword;
  bool FPrivateGame = false;
  std::string FPermVisible;
  std::string FPermPlay;
  std::string FPermObserve;
  std::string FPermPlayerChat;
  std::string FPermObserverChat;
  bool FSuspendChatAllIn = false;
  int FSeats = 10;
  int FStartMin = 2;
  int FStartCode = 0;
  bool FPrimaryCurrency = true;
  TAmount FSmallestChip = kChip;
  TAmount FBuyInMin = 400 * kChip;
  TAmount FBuyInMax = 2000 * kChip;
  TAmount FBuyInDef = 1200 * kChip;
  TAmount FCapLimit = 0;
  TRakeArray FRakePercent{};
  TRakeArray FRakeCap{};
  int FTurnClock = 30;
  int FTurnWarning = 10;
  int FBankClock = 60;
  bool FBankSync = true;
  int FBankReset = 0;
  int FDisconBank = 60;
  TAmount FSmallBlind = 10 * kChip;
  TAmount FBigBlind = 20 * kChip;
  bool FAllowStraddle = false;
  TAmount FSmallBet = 20 * kChip;
  TAmount FBigBet = 40 * kChip;
  TAmount FAnte = 0;
  bool FAnteAll = false;
  TAmount FBringIn = 0;
  bool FAllowDupeIPs = true;
  int FRatholeMinutes = 0;
  bool FRunItTwice = false;
  int FSitoutMinutes = 10;
  bool FSitoutRelaxed = false;
  std::string FTableGraphic;
  std::string FTableColorOn;
  std::string FTableColorOff;
  std::string FNote;

  bool operator==(const TRingDefinition&) const = default;
};

// Seat figures the table keeps for its readers (lobby, consoles).
struct TRingCounts {
  int seated = 0;  // players in a seat
  int ready = 0;   // seated players ready to play
  bool operator==(const TRingCounts&) const = default;
};

// The console's status text: "Offline", "Paused: n", "Playing: n",
// "Waiting: ready/start minimum" (+ " +" not-ready seated players) or
// "Closing...".
std::string RingStatusText(TRingStatus status, const TRingCounts& counts, int startMin);

class TRingGame : public VLObject {
 public:
  explicit TRingGame(std::string gameId);

  // The whole definition, read or written under one lock.
  TRingDefinition Definition() const;
  // Also rebuilds the game list (the rotation list of a mixed game, or the
  // game type alone).
  void SetDefinition(TRingDefinition definition);

  std::string GetGameID() const;
  void SetGameID(std::string gameId);
  bool GetAutoStart() const;
  std::string GetGameType() const;
  int GetStartMin() const;

  TRingStatus GetGameStatus() const;
  void SetGameStatus(TRingStatus status);
  TRingCounts GetCounts() const;
  void SetCounts(TRingCounts counts);

  std::vector<std::string> GetGameList() const;
  int GetGameListIndex() const;
  void SetGameListIndex(int index);
  bool IsMixed() const;
  // The game of the next or current hand.
  std::string GetCurrentGame() const;

 private:
  TRingDefinition def_;
  TRingStatus FGameStatus = rsClosed;
  TRingCounts counts_;
  std::vector<std::string> GameList;
  int FGameListIndex = 0;
};

}  // namespace vl
