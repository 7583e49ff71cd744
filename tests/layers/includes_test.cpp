// Every library sees all of src/ as its include path, so the compiler cannot
// stop a layer from reaching up. This test reads every #include under src/
// and fails on one that points up the layer order (or sideways, into a
// neighbour of the same rank), and on a folder that has no place in the order.
//
// Includes are the arrows the compiler sees. The arrows it cannot see run
// through process-wide objects: a function that hands out a static of its
// own can be called from any folder. The second half of this file lists
// every such object under src/; a new one fails the test, and so does a
// listed one that is gone, so that the list always says where the server
// still reaches around its composition root.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// One folder of src/ and its place in the order. A folder may include a
// folder of a lower rank. Folders that share a rank are neighbours and do
// not include each other, except inside one area (the first path part, such
// as "core" or "web"), where `step` orders them.
struct TLayer {
  const char* folder;
  int rank;
  int step;
};

// The order written in the README, bottom up.
const TLayer kLayers[] = {
    {"platform", 0, 0},
    {"core/helpers", 1, 0},
    {"core/logs", 1, 1},
    {"core/objects", 1, 2},
    {"core/db", 1, 2},
    {"core/lifecycle", 1, 2},
    {"core/settings", 1, 3},
    {"rules", 2, 0},
    {"lang", 2, 0},
    {"engine", 3, 0},
    {"accounts", 4, 0},
    {"ring", 4, 0},
    {"tourney", 4, 0},
    {"protocol", 4, 0},
    {"integration/mail", 4, 0},
    {"integration/callbacks", 4, 0},
    {"web/embedded", 4, 0},
    {"web/connect", 4, 0},
    {"web/http", 4, 1},
    {"web/ws", 4, 2},
    {"tables", 5, 0},
    {"sessions", 6, 0},
    {"admin", 6, 0},
    {"api", 7, 0},
    {"service", 8, 0},
    {"", 9, 0},  // src/main.cpp
};

std::string Area(const std::string& folder) { return folder.substr(0, folder.find('/')); }

// The layer of a folder of src/ ("" is src/ itself), if it has one.
std::optional<TLayer> LayerOf(const std::string& folder) {
  for (const auto& l : kLayers)
    if (folder == l.folder) return l;
  return std::nullopt;
}

// Why `included` (a path relative to src/) may not be included from a file in
// `from` (a folder relative to src/); "" when it may.
std::string IncludeFault(const std::string& from, const std::string& included) {
  const std::string to = fs::path(included).parent_path().generic_string();
  if (to == from) return {};
  const auto a = LayerOf(from);
  const auto b = LayerOf(to);
  if (!a) return "folder " + from + " has no place in the layer order";
  if (!b) return "includes " + included + " from a folder with no place in the layer order";
  if (b->rank < a->rank) return {};
  if (b->rank == a->rank && Area(from) == Area(to) && b->step < a->step) return {};
  if (b->rank == a->rank && !(Area(from) == Area(to) && b->step == a->step))
    return "includes " + included + " from a neighbour layer";
  return "includes " + included + " from a higher layer";
}

// Faults of one source file's text; `from` as for IncludeFault. Only includes
// that name a folder of src/ are checked (system and library headers pass).
std::vector<std::string> FileFaults(const std::string& from, const std::string& text) {
  static const std::regex include(R"re(^\s*#\s*include\s*["<]([^">]+)[">])re");
  std::vector<std::string> faults;
  std::string line;
  for (size_t pos = 0; pos <= text.size();) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    line.assign(text, pos, end - pos);
    pos = end + 1;
    std::smatch m;
    if (!std::regex_search(line, m, include)) continue;
    const std::string path = m[1];
    const std::string top = path.substr(0, path.find('/'));
    if (path.find('/') == std::string::npos) continue;  // same folder, or a system header
    bool ours = false;
    for (const auto& l : kLayers)
      if (*l.folder && Area(l.folder) == top) ours = true;
    if (!ours) continue;
    if (auto f = IncludeFault(from, path); !f.empty()) faults.push_back(f);
  }
  return faults;
}

TEST(Layers, JudgesIncludesByTheOrder) {
  struct Case {
    const char* from;
    const char* include;
    bool allowed;
  } cases[] = {
      {"core/logs", "core/helpers/text.h", true},        // down inside an area
      {"core/helpers", "core/logs/log_data.h", false},   // up inside an area
      {"core/db", "core/objects/vl_object.h", false},    // same step: neighbours
      {"core/settings", "platform/clock.h", true},
      {"rules", "core/helpers/amount.h", true},
      {"rules", "lang/lang_var.h", false},               // neighbours
      {"engine", "rules/cards.h", true},
      {"engine", "accounts/money.h", false},
      {"accounts", "ring/ring_game.h", false},           // neighbours
      {"web/ws", "web/http/routes.h", true},
      {"web/http", "web/ws/ws_server.h", false},
      {"web/connect", "accounts/money.h", false},        // neighbour areas
      {"ring", "service/server.h", false},
      {"tables", "engine/hand_engine.h", true},
      {"sessions", "tables/table.h", true},
      {"tables", "sessions/player_session.h", false},
      {"service", "sessions/sessions_part.h", true},
      {"", "service/server.h", true},                     // main.cpp
      {"core/objects", "core/objects/vl_object.h", true},
      {"scratch", "core/helpers/text.h", false},          // a folder not yet placed
      {"tourney", "core/helpers/text.h", true},
      {"tourney", "accounts/money.h", false},             // neighbours
      {"ring", "tourney/tourney.h", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(IncludeFault(c.from, c.include).empty(), c.allowed) << c.from << " -> " << c.include;

  // The scanner finds includes however they are spaced or bracketed, and
  // leaves system headers alone.
  const auto faults = FileFaults("core/helpers",
                                 "#include <string>\n#include \"core/helpers/text.h\"\n"
                                 "  #  include \"ring/ring_game.h\"\n#include <service/server.h>\n"
                                 "#include <boost/asio/post.hpp>\n");
  EXPECT_EQ(faults.size(), 2u);
}

TEST(Layers, NoIncludeUnderSrcPointsUp) {
  const fs::path src = VL_SOURCE_DIR;
  ASSERT_TRUE(fs::is_directory(src / "core")) << src;
  size_t files = 0;
  std::vector<std::string> faults;
  for (const auto& entry : fs::recursive_directory_iterator(src)) {
    if (!entry.is_regular_file()) continue;
    const auto ext = entry.path().extension().string();
    if (ext != ".h" && ext != ".cpp" && ext != ".inc") continue;
    ++files;
    const std::string rel = fs::relative(entry.path(), src).generic_string();
    const std::string from = fs::path(rel).parent_path().generic_string();
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!LayerOf(from)) {
      faults.push_back(rel + ": folder " + from + " has no place in the layer order");
      continue;
    }
    for (const auto& f : FileFaults(from, text)) faults.push_back(rel + ": " + f);
  }
  EXPECT_GT(files, 100u);
  for (const auto& f : faults) ADD_FAILURE() << f;
}

// Functions that hand out a static of their own: `T& Name() {` with a
// `static` among the first lines of its body. Returns the names.
std::set<std::string> StaticHolders(const std::string& text) {
  static const std::regex holder(R"re(^([A-Za-z_][\w:<>, ]*?)\s*&\s*([A-Z]\w*)\(\)\s*(?:noexcept\s*)?\{\s*\n((?:.*\n){0,3}))re",
                                  std::regex::ECMAScript | std::regex::multiline);
  static const std::regex local(R"re((^|\n)\s*static\b)re");
  std::set<std::string> names;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), holder); it != std::sregex_iterator(); ++it)
    if (std::regex_search((*it)[3].str(), local)) names.insert((*it)[2].str());
  return names;
}

// Constant tables built once on first use: no state, so no arrow.
const std::set<std::string> kConstantTables = {
    "AdminDataTables", "Displays", "GameTypeList", "NameLists", "NfkcCaseFold", "ServiceStoreFiles", "Table",
};

// The logs stay process-wide by design.
const std::set<std::string> kMeantToStay = {"LogData"};

// Objects not yet handed out by the composition root (service/system.h). This
// list only shrinks: move an object into the root, pass it to its users, and
// take its name off here.
const std::set<std::string> kNotYetInTheRoot = {
    "AccountsManager",
    "AccountsUpdate",
    "AdminConnectionsUpdate",
    "ConnectionsUpdate",
    "GlobalVar",
    "Languages",
    "PlayerData",
    "Queues",
    "RingGamesUpdate",
    "RingPlayingUpdate",
    "RingWaitingUpdate",
    "SessionHandlers",
    "Settings",
    "SharedList",
    "State",
    "Store",
    "TrnyGridUpdate",
};

TEST(Layers, FindsFunctionsThatHandOutAStaticOfTheirOwn) {
  const std::string text =
      "TList& Registry() {\n  static TList list;\n  return list;\n}\n"
      "const std::vector<int>& Numbers() {\n  static const std::vector<int> n = {1};\n  return n;\n}\n"
      "TList& Member() { return list_; }\n"            // returns a member: no static
      "int Count() {\n  static int n = 0;\n  return ++n;\n}\n"  // no reference handed out
      "TList& Later() {\n  Prepare();\n  Check();\n  Log();\n  Go();\n  static TList late;\n}\n";
  EXPECT_EQ(StaticHolders(text), (std::set<std::string>{"Numbers", "Registry"}));
}

// Objects declared at namespace scope (the code inside a namespace starts at
// the line's first column; a body's lines are indented), leaving out
// constants and declarations. Returns the names.
std::set<std::string> FileScopeObjects(const std::string& text) {
  static const std::regex object(
      R"re(^(?:static |inline |thread_local )*(?!(?:return|using|typedef|friend|extern|class|struct|enum|namespace|template|case|goto|throw|delete|co_return)\b)([A-Za-z_](?:[\w:, *&]|<[^;=\n]*>)*?)[ *&]+([A-Za-z_]\w*)(?:\[\w*\])?\s*(?:\{[^}\n]*\}|=[^;\n]*)?;[ \t]*(?://.*)?$)re",
      std::regex::ECMAScript | std::regex::multiline);
  static const std::regex constant(R"re(\b(?:const|constexpr|constinit)\b)re");
  std::set<std::string> names;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), object); it != std::sregex_iterator(); ++it)
    if (!std::regex_search((*it)[1].str(), constant)) names.insert((*it)[2].str());
  return names;
}

// What a thread keeps for itself, and the clock every part reads the time
// from (tests put a manual clock in its place), stay as they are.
const std::set<std::string> kFileScopeMeantToStay = {"t_threadName", "tHeldWakes", "g_systemClock", "g_clock"};
// The hand evaluator's tables, built once on first use.
const std::set<std::string> kFileScopeConstantTables = {"gTables", "gReady", "gBuildOnce"};
// File-scope objects not yet handed out by the composition root: the same
// rule as kNotYetInTheRoot, for objects a setter and a getter reach.
const std::set<std::string> kFileScopeNotYetInTheRoot = {
    // The console's status figures, update feeds and update thread.
    "figuresLock",
    "lastFigures",
    "refreshWanted",
    "previousCpu",
    "feedsLock",
    "feeds",
    "polls",
    "threadsLock",
    "threads",
    // The callback poster's manager.
    "g_managerLock",
    "g_manager",
    // The hand numbers of the shuffles, and the texts of hand histories.
    "gCounter",
    "gHandNumbers",
    "gLookup",
    "gTextsVersion",
};

TEST(Layers, FindsObjectsDeclaredAtNamespaceScope) {
  const std::string text =
      "std::mutex lock;\n"
      "std::atomic<IHooks*> g_hooks{nullptr};\n"
      "static std::map<std::string, int> byName = {};  // by name\n"
      "std::vector<std::function<void()>> polls;\n"
      "thread_local std::string t_name;\n"
      "const std::vector<int> kNumbers = {1};\n"  // a constant
      "constexpr int kSize = 3;\n"
      "extern const char* const kNames[3];\n"
      "int Count();\n"  // declarations
      "void Set(IHooks* hooks);\n"
      "int Get(std::string_view name, int fallback = 0) const;\n"
      "using TList = std::vector<int>;\n"
      "class TList;\n"
      "  return value;\n"  // a body's line
      "  int local = 0;\n";
  EXPECT_EQ(FileScopeObjects(text), (std::set<std::string>{"byName", "g_hooks", "lock", "polls", "t_name"}));
}

TEST(Layers, ProcessWideObjectsAreOnlyTheListedOnes) {
  const fs::path src = VL_SOURCE_DIR;
  std::set<std::string> found, fileScope;
  for (const auto& entry : fs::recursive_directory_iterator(src)) {
    if (!entry.is_regular_file()) continue;
    const auto ext = entry.path().extension().string();
    if (ext != ".h" && ext != ".cpp") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const auto& name : StaticHolders(text)) found.insert(name);
    for (const auto& name : FileScopeObjects(text)) fileScope.insert(name);
  }
  for (const auto& name : found)
    if (!kConstantTables.count(name) && !kMeantToStay.count(name) && !kNotYetInTheRoot.count(name))
      ADD_FAILURE() << name << "() hands out a process-wide object: build it in the composition root instead";
  for (const auto& name : kNotYetInTheRoot)
    if (!found.count(name)) ADD_FAILURE() << name << "() is gone: take it off kNotYetInTheRoot";
  EXPECT_TRUE(found.count("LogData"));
  for (const auto& name : fileScope)
    if (!kFileScopeMeantToStay.count(name) && !kFileScopeConstantTables.count(name) &&
        !kFileScopeNotYetInTheRoot.count(name))
      ADD_FAILURE() << name << " is a process-wide object: build it in the composition root instead";
  for (const auto& name : kFileScopeNotYetInTheRoot)
    if (!fileScope.count(name)) ADD_FAILURE() << name << " is gone: take it off kFileScopeNotYetInTheRoot";
}

}  // namespace
