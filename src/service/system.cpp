#include "service/system.h"

namespace vl {

TSystem::TSystem() = default;
TSystem::~TSystem() = default;

}  // namespace vl
