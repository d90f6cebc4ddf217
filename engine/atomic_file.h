#pragma once
// Writing a file so that a crash never leaves it half-written: the data goes to a
// temporary file in the same folder, is flushed to the disk, and then renamed over the
// old file (and the folder entry is flushed too). Readers see the old or the new
// content, never a mix.

#include <filesystem>
#include <optional>
#include <string_view>
#include <sys/types.h>

namespace engine {

// Creates missing folders (mode 0700 for the last one when private_folder). mode is
// the new file's permission bits. False when any step fails (the old file is kept).
// crash_after_bytes simulates the process dying after writing that many bytes of the
// temporary file: the write stops there and nothing is renamed.
bool WriteFileAtomically(const std::filesystem::path& file, std::string_view data, mode_t mode,
                         bool private_folder = false,
                         std::optional<size_t> crash_after_bytes = std::nullopt);

}  // namespace engine
