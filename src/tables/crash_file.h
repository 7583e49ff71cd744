#pragma once
// The crash-protection file of an open table: one "player=chips" line per
// player with chips, saying what closing the table would pay each one at
// this moment, so a later start can pay it after an improper shutdown.
//
// Written atomically (a temporary file beside it, flushed and fsynced, then
// renamed over the old one), so a crash leaves either the old or the new
// file, never a torn one. Failures throw std::runtime_error with the reason.
// No locks; one writer per file.

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "core/helpers/amount.h"

namespace vl {

// "Ring-P-" / "Ring-S-" (or TReg/TRun) + escaped game name + ".dat".
std::string CrashFileName(std::string_view kind, bool primary, std::string_view game);

// Writes the lines (entries with 0 chips left out); an empty list deletes
// the file instead.
void WriteCrashFile(const std::filesystem::path& file, const std::vector<std::pair<std::string, TAmount>>& entries);
// Writes the lines as they are ("player=value"); none deletes the file.
void WriteCrashLines(const std::filesystem::path& file, const std::vector<std::string>& lines);
void DeleteCrashFile(const std::filesystem::path& file);

}  // namespace vl
