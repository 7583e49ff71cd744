#pragma once
// One tournament as registered in the tournament registry under its name:
// its definition and its state. Other threads read it through the getters,
// each of which takes the object's Lock. The run itself (waiting list,
// players, tables, prizes) joins this object with the tournament runner.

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

  std::string GetGameID() const;
  bool GetAutoStart() const;

  TTrnyStatus GetGameStatus() const;
  void SetGameStatus(TTrnyStatus status);

 private:
  TTrnyDefinition def_;
  TTrnyStatus FGameStatus = tsClosed;
};

}  // namespace vl
