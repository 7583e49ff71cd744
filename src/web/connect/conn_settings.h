#pragma once
// The admin console's connections grid: one column per player-session
// property, with its heading, the HTTP API's name for it, the rights key
// that shows it and its value.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/objects/prop_type.h"
#include "platform/clock.h"

namespace vl {

// What the grid shows of one player session, gathered by the session.
struct TConnSessionValues {
  std::string sessionID;
  std::string status;
  std::string player;  // empty while not logged in
  int language = 0;
  std::string pc;
  std::string ip;
  std::string proxy;
  TDateTime created = 0;   // local times; 0 = none
  TDateTime loggedIn = 0;
  TDateTime lastAction = 0;
  std::int64_t packetsIn = 0;
  std::int64_t packetsOut = 0;
};

// ptStr or ptInt.
struct TConnProp {
  std::string_view heading;
  std::string_view apiName;  // the HTTP API's field name
  std::string_view AdminKey;
  TPropType PropType = ptStr;
  std::string Value;

  bool isNum() const { return PropType == ptInt; }
};

class TConnSettings {
 public:
  static constexpr std::size_t kCount = 12;

  TConnSettings();

  void LoadFrom(const TConnSessionValues& session);

  std::size_t Count() const { return props_.size(); }
  const TConnProp& operator[](std::size_t index) const { return props_[index]; }
  const std::array<TConnProp, kCount>& Props() const { return props_; }

 private:
  std::array<TConnProp, kCount> props_;
};

}  // namespace vl
