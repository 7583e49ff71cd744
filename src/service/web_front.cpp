/*
 * Loads and frees the client file tables of a TWebFiles, held by reference, as a server part.
 */
#include "service/web_front.h"

#include "web/http/mem_files.h"

namespace vl {

void TWebFilesPart::LoadFiles() { files_.LoadClient(); }

void TWebFilesPart::FreeFiles() { files_.FreeClient(); }

std::shared_ptr<IServerPart> MakeWebFilesPart(TWebFiles& files) { return std::make_shared<TWebFilesPart>(files); }

}  // namespace vl
