#pragma once
// The saved e-mail address lists that the console sends to: a keyed registry
// of named lists, kept in EMailLists.db and rewritten whole after every
// change.
//
// The console changes lists through AddList, SetList and RemoveList and then
// calls Save. Load runs at service start.

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "core/objects/vl_object.h"

namespace vl {

class TLogData;

class TEMailData : public VLObject {
 public:
  TEMailData(std::string id, std::string list);

  // The list's name; the registry key.
  const std::string& ID() const { return FID; }
  // The addresses, one per line.
  std::string EList() const;
  void SetEList(std::string list);

 private:
  const std::string FID;
  std::string FEList;
};

class TEMailLists {
 public:
  static constexpr const char* kFileName = "EMailLists.db";

  explicit TEMailLists(TLogData& log);
  TEMailLists();  // the process's logbook
  ~TEMailLists();
  TEMailLists(const TEMailLists&) = delete;
  TEMailLists& operator=(const TEMailLists&) = delete;

  // At service start: empties the registry, then opens or creates the file
  // in the data folder and reads its lists. Returns "" or the message
  // ("Error creating database file: " + path, "Unknown EMailLists.db format
  // found", "Unexpected EMailLists.db version found: " + version); raises
  // when an existing file cannot be opened or read.
  std::string Load(const std::filesystem::path& dataFolder);
  // Rewrites the file from the registry in registry order: "" or "Error
  // updating EMailLists.db" (the registry is unaffected). A file of another
  // version is never written.
  std::string Save();
  // "" or the vacuum error text.
  std::string Vacuum();

  // Each "" or the console's refusal; none saves.
  // "Error: EMail list \"name\" already exists"
  std::string AddList(std::string_view name, std::string list);
  // "Error: EMail list \"name\" not found"
  std::string SetList(std::string_view name, std::string list);
  bool RemoveList(std::string_view name);

  VLObjectList<TEMailData>& List() { return list_; }
  const VLObjectList<TEMailData>& List() const { return list_; }

 private:
  class TStore;
  VLObjectList<TEMailData> list_;
  // Serialises load, save and vacuum, so that a slower save can never
  // overwrite a newer one.
  std::mutex fileLock_;
  std::unique_ptr<TStore> store_;
};

}  // namespace vl
