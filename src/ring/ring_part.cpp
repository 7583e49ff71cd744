/*
 * Refuses the server start when any registered ring game with automatic start on fails validation.
 */
#include "ring/ring_part.h"

#include "ring/ring_settings.h"

namespace vl {

std::string TRingGamesPart::ValidateAutoStart() {
  for (const auto& game : registry_.Snapshot()) {
    if (!game->GetAutoStart()) continue;
    TRingSettings form;
    form.LoadFrom(*game);
    // Strict mode also requires the table graphic file to exist.
    const std::string error = form.Validate(true);
    if (!error.empty()) return "Error in ring game " + form.GameID.Value + ": " + error;
  }
  return {};
}

std::shared_ptr<IServerPart> MakeRingGamesPart(TRingGameList& registry) {
  return std::make_shared<TRingGamesPart>(registry);
}

}  // namespace vl
