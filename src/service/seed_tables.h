#pragma once
// The starter tables of a new site: "--seed-tables" defines a handful of
// ring games that open with the game server (no-limit hold'em, pot-limit
// omaha hi/lo, fixed-limit stud, 6+ hold'em and a mixed rotation) and two
// sit-and-go tournaments that go online with it (heads-up and six-handed,
// each starting when full and opening again after each run), so a fresh
// install has poker to watch and play at once.
//
// Use: run once against a registry whose data folder has no games yet (the
// run command does so on its first run). The definitions are written through
// the ring games store and each passes the same validation as a console
// save. A file that already holds games is left alone.
//
// Failure: a definition that fails validation or a row that cannot be
// written is reported on err and gives exit code 1; nothing is written for
// the definitions after it. Not for use while the service runs.

#include <iosfwd>
#include <string>
#include <vector>

#include "ring/ring_settings.h"
#include "tourney/tourney_settings.h"

namespace vl {

// The starter definitions, in lobby order.
std::vector<TRingSettings> StarterRingGames();

// The starter sit-and-go tournaments, in lobby order.
std::vector<TTrnySettings> StarterTournaments();

// The name of copy number `copy` (from 1) of a starter table: the first
// keeps the name, later ones get " #" + the number.
std::string StarterCopyName(const std::string& name, int copy);

// "--seed-tables[=COPIES]": saves COPIES sets of StarterRingGames() (a load
// test wants more tables than the five) into the data folder's RingGames.db
// when it holds no games, and StarterTournaments() once into Tournaments.db
// when it holds no tournaments. Returns the exit code.
int OperatorSeedTables(const std::string& registryPath, int copies, std::ostream& out, std::ostream& err);

}  // namespace vl
