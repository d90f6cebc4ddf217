#pragma once
// The rooms table of the developers' guide (DEVELOPING.md, "Rooms"): each room's folder and
// what it may include, read from the table itself so that the notes and the check on
// the arrows cannot drift apart.

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace rooms {

struct Room {
  std::string folder;             // "engine/sdl/"
  std::set<std::string> rooms;    // folders it may include, besides its own
  std::set<std::string> libraries;  // outside libraries held to listed rooms: "SDL2", "libcurl"
};

// The table under the heading "## Rooms" with a "may include" column; an error text
// when there is no such table. "everything" in a row stands for every room of the table
// but tests/, bench/ and fuzz/.
struct RoomTable {
  std::vector<Room> rooms;
  std::string error;
  // The room of a file or folder (the longest folder that holds it); null for none.
  const Room* RoomOf(std::string_view path) const;
};
RoomTable ReadRoomTable(std::string_view markdown);

// The outside library a system header belongs to, of those the table holds to rooms
// ("SDL2" for <SDL.h> and <SDL2/...>, "libcurl" for <curl/...>); empty for others.
std::string LibraryOf(std::string_view header);

}  // namespace rooms
