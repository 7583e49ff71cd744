#pragma once
// One tournament as registered in the tournament registry under its name:
// its definition and its state. Other threads read it through the getters,
// each of which takes the object's Lock. The run itself (waiting list,
// players, tables, prizes) joins this object with the tournament runner.

#include <cstdint>
#include <string>

#include "core/objects/vl_object.h"
#include "tourney/tourney_definition.h"

namespace vl {

class TTournament : public VLObject {
 public:
  explicit TTournament(std::string gameId);

  // The whole definition, read or written under one lock.
  TTrnyDefinition Definition() const;
  void SetDefinition(TTrnyDefinition definition);
  // The definition into `out` when it is no longer the one numbered
  // `version` (any tournament's definitions are numbered apart, a new
  // object's included), and its number into `version`; false, copying
  // nothing, while it is. For readers that keep a copy.
  bool DefinitionSince(std::uint64_t& version, TTrnyDefinition& out) const;

  std::string GetGameID() const;
  bool GetAutoStart() const;

  TTrnyStatus GetGameStatus() const;
  void SetGameStatus(TTrnyStatus status);

 private:
  TTrnyDefinition def_;
  std::uint64_t defVersion_;
  TTrnyStatus FGameStatus = tsClosed;
};

}  // namespace vl
