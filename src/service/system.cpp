#include "service/system.h"

namespace vl {

TSystem::TSystem() = default;
TSystem::~TSystem() {
  // Normally closed by the service's stop already; a runner still open would
  // tell the lobby book of its close, so it goes while the book is there.
  tourneyRunners.CloseAll("*System*");
}

}  // namespace vl
