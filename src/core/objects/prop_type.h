#pragma once
// The editor kind of a definition property, shared by every property-set
// class (account form, ring games, tournaments). The console is sent the
// enumerator's name ("ptInt").

#include <cstdint>
#include <string_view>

namespace vl {

enum TPropType : std::uint8_t {
  ptStr,     // single-line text
  ptMemo,    // multi-line text
  ptInt,     // whole number
  ptCur,     // money amount
  ptPick,    // one value of the pick list
  ptMix,     // several values of the pick list, comma separated
  ptDate,    // "yyyy-mm-dd hh:mm"
  ptRake,    // rake list, one amount per number of players
  ptBlinds,  // blinds schedule
  ptPayout,  // payout structure
  ptColor,   // HTML colour text
  ptHash,    // password hash
  ptFile,    // local file path
  ptAP,      // admin profile
};

inline constexpr std::string_view PropTypeName(TPropType type) {
  constexpr std::string_view kNames[] = {"ptStr",  "ptMemo",   "ptInt",    "ptCur",   "ptPick",
                                         "ptMix",  "ptDate",   "ptRake",   "ptBlinds", "ptPayout",
                                         "ptColor", "ptHash",  "ptFile",   "ptAP"};
  return type <= ptAP ? kNames[type] : std::string_view{};
}

// Numbers (whole numbers and amounts) as opposed to texts.
inline constexpr bool PropIsNum(TPropType type) { return type == ptInt || type == ptCur; }

}  // namespace vl
