/*
 * Turns the markdown table of rooms into Room records and finds the room a path falls in.
 * ReadRoomTable goes through the text once, splitting rows with Cells and picking backquoted words
 * with Quoted. Rows that say "everything" are filled in after the last row, when all folders are
 * known. RoomOf then searches the finished table.
 */
#include "room_table.h"

#include <sstream>

namespace rooms {
namespace {

// Starts at 1 to step over the row's opening bar. A cell is stored at its closing bar, so text
// after the last bar is dropped: "| a | b |" gives " a " and " b ".
std::vector<std::string> Cells(const std::string& row) {
  std::vector<std::string> cells;
  std::string cell;
  for (size_t i = 1; i < row.size(); ++i) {
    if (row[i] != '|') {
      cell += row[i];
      continue;
    }
    cells.push_back(cell);
    cell.clear();
  }
  return cells;
}

// The `quoted` words of a cell, in order.
std::vector<std::string> Quoted(const std::string& cell) {
  std::vector<std::string> words;
  for (size_t at = cell.find('`'); at != std::string::npos; at = cell.find('`', at)) {
    const size_t end = cell.find('`', at + 1);
    if (end == std::string::npos) break;
    words.push_back(cell.substr(at + 1, end - at - 1));
    at = end + 1;
  }
  return words;
}

bool NotShipped(const std::string& folder) {
  return folder == "tests/" || folder == "bench/" || folder == "fuzz/";
}

}  // namespace

// The result points into `rooms` and holds only while that vector is unchanged.
const Room* RoomTable::RoomOf(std::string_view path) const {
  const Room* best = nullptr;
  for (const Room& room : rooms)
    if (path.starts_with(room.folder) && (!best || room.folder.size() > best->folder.size())) best = &room;
  return best;
}

std::string LibraryOf(std::string_view header) {
  if (header.starts_with("SDL")) return "SDL2";
  if (header.starts_with("curl/")) return "libcurl";
  return "";
}

RoomTable ReadRoomTable(std::string_view markdown) {
  RoomTable table;
  std::istringstream lines{std::string(markdown)};
  std::string line;
  bool in_section = false;
  int folder_column = -1, include_column = -1;
  std::vector<bool> everything;
  while (std::getline(lines, line)) {
    if (line.starts_with("## ")) {
      in_section = line == "## Rooms";
      continue;
    }
    if (!in_section || !line.starts_with("|")) {
      if (include_column >= 0 && !table.rooms.empty()) break;  // the table ended
      continue;
    }
    const std::vector<std::string> cells = Cells(line);
    // Until a row names a "may include" column, rows are read as headings, so an earlier table
    // without one is passed over.
    if (include_column < 0) {
      for (size_t i = 0; i < cells.size(); ++i) {
        if (cells[i].find("folder") != std::string::npos) folder_column = static_cast<int>(i);
        if (cells[i].find("may include") != std::string::npos) include_column = static_cast<int>(i);
      }
      continue;
    }
    if (line.starts_with("|---") || static_cast<int>(cells.size()) <= include_column) continue;
    const std::vector<std::string> folder = Quoted(cells[folder_column]);
    if (folder.empty()) continue;
    Room room;
    // `tests/<room>/` is cut to "tests/", the form NotShipped compares with; a folder without '<'
    // stays whole.
    room.folder = folder.front().substr(0, folder.front().find('<'));
    for (const std::string& word : Quoted(cells[include_column])) {
      if (word.ends_with("/")) room.rooms.insert(word);
      else room.libraries.insert(word);
    }
    // Kept index for index with table.rooms, so a skipped row must add to neither.
    everything.push_back(cells[include_column].find("everything") != std::string::npos);
    table.rooms.push_back(std::move(room));
  }
  for (size_t i = 0; i < table.rooms.size(); ++i)
    if (everything[i])
      for (const Room& other : table.rooms)
        if (!NotShipped(other.folder)) table.rooms[i].rooms.insert(other.folder);
  if (table.rooms.empty()) table.error = "no table with a \"may include\" column under \"## Rooms\"";
  return table;
}

}  // namespace rooms
