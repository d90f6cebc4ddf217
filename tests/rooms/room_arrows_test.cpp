// The arrows between rooms: every #include of the shipped rooms against the rooms table
// of the developers' guide (DEVELOPING.md).

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "room_table.h"
#include "source_tree.h"

namespace {
namespace fs = std::filesystem;

// The includes of `file` (a path relative to the tree) that its room may not make, as
// "line: target (why)". A quoted include is looked for beside the file, then from the
// top of the tree; one found in neither is not ours and is not judged.
std::vector<std::string> ForbiddenIncludes(const rooms::RoomTable& table, const std::string& file,
                                           const std::string& text,
                                           const std::function<bool(const std::string&)>& exists) {
  std::vector<std::string> out;
  const rooms::Room* from = table.RoomOf(file);
  if (!from) return {"0: " + file + " (in no room of the table)"};
  const std::string dir = fs::path(file).parent_path().generic_string();
  for (const rooms::Include& include : rooms::Includes(text)) {
    const std::string where = std::to_string(include.line) + ": " + include.target;
    // Angle brackets are judged by library alone and not looked up in the tree. LibraryOf gives an
    // empty name for a header such as <vector>, which passes from any room; <SDL.h> gives "SDL2",
    // which the room's own row must list, as the row of a parent folder grants nothing to the
    // rooms inside it.
    if (!include.quoted) {
      const std::string library = rooms::LibraryOf(include.target);
      if (!library.empty() && !from->libraries.count(library))
        out.push_back(where + " (" + library + " is not for " + from->folder + ")");
      continue;
    }
    // RoomOf matches paths as text, so the dots have to be folded first: "../engine.h" in
    // engine/sdl/sdl_renderer.cpp becomes "engine/sdl/../engine.h" and then "engine/engine.h".
    // Left as it was, it would match the folder engine/sdl/ and be judged as the wrong room.
    std::string target = fs::path(dir + "/" + include.target).lexically_normal().generic_string();
    if (!exists(target)) target = fs::path(include.target).lexically_normal().generic_string();
    if (!exists(target)) continue;
    // Both pointers come from the same table, so comparing them tells whether the include stays in
    // its own room, which needs no entry in the row.
    const rooms::Room* to = table.RoomOf(target);
    if (!to) out.push_back(where + " (in no room of the table)");
    else if (to != from && !from->rooms.count(to->folder))
      out.push_back(where + " (" + from->folder + " may not include " + to->folder + ")");
  }
  return out;
}

rooms::RoomTable ReadmeTable() {
  return rooms::ReadRoomTable(rooms::ReadText(rooms::SourceDir() / "DEVELOPING.md"));
}

// The sample has a decoy on each side of the real table: a table with a "may include" column under
// another heading, and a line of text after it that holds bars and a quoted folder. Four rooms in
// the result mean that neither `other/` nor `late/` was taken.
TEST(RoomArrows, TheTableIsReadFromTheNotes) {
  const rooms::RoomTable table = rooms::ReadRoomTable(
      "# Notes\n\n## Other\n\n| folder | may include |\n|---|---|\n| `other/` | `x/` |\n\n"
      "## Rooms\n\n| folder | holds | may include | more |\n|---|---|---|---|\n"
      "| `low/` | the bottom | — | below |\n"
      "| `low/inner/` | a part | `low/`, `SDL2` (drawing) | |\n"
      "| `top/` | the programs | everything, `libcurl` | |\n"
      "| `tests/<room>/` | suites | everything | |\n\n"
      "Text after the table: | `late/` | `low/` |\n");
  ASSERT_EQ(table.error, "");
  ASSERT_EQ(table.rooms.size(), 4u);
  EXPECT_EQ(table.rooms[0].folder, "low/");
  EXPECT_TRUE(table.rooms[0].rooms.empty());
  EXPECT_EQ(table.rooms[1].rooms, (std::set<std::string>{"low/"}));
  EXPECT_EQ(table.rooms[1].libraries, (std::set<std::string>{"SDL2"}));
  // "everything" is filled in from the whole table, top/ itself included, but without tests/ from
  // the row below it.
  EXPECT_EQ(table.rooms[2].rooms, (std::set<std::string>{"low/", "low/inner/", "top/"}));
  EXPECT_EQ(table.rooms[2].libraries, (std::set<std::string>{"libcurl"}));
  EXPECT_EQ(table.rooms[3].folder, "tests/");
  EXPECT_EQ(table.RoomOf("low/inner/a.h"), &table.rooms[1]);
  EXPECT_EQ(table.RoomOf("low/b.cpp"), &table.rooms[0]);
  // The slash that ends a folder is part of the match, so "low/" does not claim "lower/".
  EXPECT_EQ(table.RoomOf("lower/c.cpp"), nullptr);
  EXPECT_NE(rooms::ReadRoomTable("## Rooms\n\n| folder | holds |\n|---|---|\n| `a/` | x |\n").error, "");
}

// The rules are the real ones from DEVELOPING.md while the files are made up: `exists` answers
// from the set below, so none of them has to be on disk. A change to the guide's table can
// therefore change the outcome of a case here.
TEST(RoomArrows, IncludesAreJudgedByTheirRooms) {
  const rooms::RoomTable table = ReadmeTable();
  ASSERT_EQ(table.error, "");
  const std::set<std::string> tree = {
      "menus/account_link.h", "menus/play_link.h", "menus/title_manger.h", "menus/levels_window.h",
      "menus/x.h", "account/options_window.h", "gameplay/play_game_window.h", "engine/engine.h",
      "engine/sdl/ttf_text_measurer.h", "engine/sdl/sdl_window.h", "engine/headless/harness.h",
      "net/client.h", "net/wire/records.h", "core/zuvo.h", "common/debug_log.h", "common/text_utf8.h",
      "server/server.h"};
  auto exists = [&](const std::string& path) { return tree.count(path) > 0; };
  struct Case {
    const char* file;
    const char* code;
    bool allowed;
  };
  // `allowed` means that no include of the snippet is refused. A quoted target missing from `tree`
  // is skipped and passes whatever the rules say, so a new case that expects a refusal needs its
  // target in that set.
  const std::vector<Case> cases = {
      {"account/account_link_install.cpp", "#include \"menus/account_link.h\"\n", false},
      {"gameplay/play_game_window.cpp", "#include \"menus/play_link.h\"\n", false},
      {"gameplay/pause_game_window.cpp", "#include \"account/options_window.h\"\n", false},
      {"menus/play_hand_over.cpp", "#include \"gameplay/play_game_window.h\"\n", true},
      {"menus/title_manger.cpp", "#include \"account/options_window.h\"\n", true},
      {"engine/null_backend.cpp", "#include \"engine/sdl/ttf_text_measurer.h\"\n", false},
      {"engine/headless/null_backend.cpp", "#include \"engine/sdl/ttf_text_measurer.h\"\n", true},
      {"engine/sdl/sdl_window.cpp", "#include \"engine/engine.h\"\n", true},
      {"engine/engine.cpp", "#include \"engine/headless/harness.h\"\n", false},
      {"base/setup.cpp", "#include \"net/client.h\"\n", false},
      {"server/server.cpp", "#include \"engine/engine.h\"\n", false},
      {"server/server.cpp", "#include \"net/wire/records.h\"\n#include \"core/zuvo.h\"\n", true},
      {"core/zuvo.cpp", "#include \"common/debug_log.h\"\n", true},
      {"core/zuvo.cpp", "#include \"net/wire/records.h\"\n", false},
      {"common/ini_file.cpp", "#include \"core/zuvo.h\"\n", false},
      {"core/zuvo.cpp", "#include <SDL.h>\n", false},
      {"engine/text.cpp", "#include <SDL2/SDL_ttf.h>\n", false},
      {"engine/sdl/ttf_text_measurer.cpp", "#include <SDL2/SDL_ttf.h>\n", true},
      {"engine/web_client.cpp", "#include <curl/curl.h>\n", true},
      {"base/helper_ads.cpp", "#include <curl/curl.h>\n", false},
      {"app/game_app.cpp", "#include <SDL.h>\n#include \"server/server.h\"\n#include \"menus/title_manger.h\"\n", true},
      {"core/zuvo.cpp", "#include <vector>\n#include <nlohmann/json.hpp>\n", true},
      {"common/text_utf8.cpp", "#include \"text_utf8.h\"\n", true},
      {"engine/engine.cpp", "#include \"sdl/sdl_window.h\"\n", false},
      {"engine/sdl/sdl_renderer.cpp", "#include \"../engine.h\"\n", true},
      {"account/options_window.cpp", "#include \"nowhere/generated.h\"\n", true},
      {"account/options_window.cpp", "// #include \"menus/account_link.h\"\n/* #include \"menus/x.h\" */\n", true},
      {"account/options_window.cpp", "  #  include \"menus/levels_window.h\"  // the menu\n", false},
      {"packaging/tool.cpp", "#include \"common/debug_log.h\"\n", false},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> found = ForbiddenIncludes(table, c.file, c.code, exists);
    EXPECT_EQ(found.empty(), c.allowed) << c.file << " <- " << c.code << ::testing::PrintToString(found);
  }
}

// RoomOf compares names as text and would not notice a row whose folder was renamed or removed, so
// the disk is asked here.
TEST(RoomArrows, EveryRoomOfTheTableIsAFolder) {
  const rooms::RoomTable table = ReadmeTable();
  ASSERT_EQ(table.error, "");
  for (const rooms::Room& room : table.rooms)
    EXPECT_TRUE(fs::is_directory(rooms::SourceDir() / room.folder)) << room.folder;
}

TEST(RoomArrows, NoShippedFileIncludesWhatItsRoomMayNot) {
  const rooms::RoomTable table = ReadmeTable();
  ASSERT_EQ(table.error, "");
  const fs::path root = rooms::SourceDir();
  const std::vector<std::string> files = rooms::ShippedSources(root);
  // With no files the loop below would check nothing and the test would pass, so an empty list
  // stops it.
  ASSERT_FALSE(files.empty()) << root;
  auto exists = [&](const std::string& path) { return fs::is_regular_file(root / path); };
  // An arrow starts with its line number, so a failure reads as file:line: target (why).
  for (const std::string& file : files)
    for (const std::string& arrow : ForbiddenIncludes(table, file, rooms::ReadText(root / file), exists))
      ADD_FAILURE() << file << ":" << arrow << "; see the rooms table in DEVELOPING.md";
}

}  // namespace
