#include "service/system.h"

#include "tables/ring_tables.h"

namespace vl {

TSystem::TSystem() = default;
TSystem::~TSystem() {
  // The tables deliver to the sessions' outbox until they are closed.
  RingTables().CloseAll(true, "*System*");
  RingTables().SetDelivery(nullptr);
}

}  // namespace vl
