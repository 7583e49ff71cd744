#include "service/system.h"

#include "core/logs/log_data.h"
#include "core/settings/global_var.h"

namespace vl {

TSystem::TSystem() : blacklist(GlobalVar(), LogData()), emailLists(LogData()) {}
TSystem::~TSystem() = default;

}  // namespace vl
