#include "service/system.h"

#include "core/logs/log_data.h"
#include "core/settings/global_var.h"

namespace vl {

TSystem::TSystem() : blacklist(GlobalVar(), LogData()), emailLists(LogData()) {}
TSystem::~TSystem() {
  // Normally closed by the service's stop already; a runner still open would
  // tell the lobby book of its close, so it goes while the book is there.
  tourneyRunners.CloseAll("*System*");
}

}  // namespace vl
