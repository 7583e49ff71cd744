#include "service/web_front.h"

#include "web/http/mem_files.h"

namespace vl {

void TWebFilesPart::LoadFiles() { WebFiles().LoadClient(); }

void TWebFilesPart::FreeFiles() { WebFiles().FreeClient(); }

std::shared_ptr<IServerPart> MakeWebFilesPart() { return std::make_shared<TWebFilesPart>(); }

}  // namespace vl
