#pragma once
// "file://" addresses of web requests: read from the allowed folders only (the shipped
// files), for loaders that treat both kinds of address alike. Shared by both transports.

#include <filesystem>
#include <string>
#include <vector>

#include "engine/web_client.h"

namespace engine {

// Fills `response` from the file the address names: its bytes and status 200, or an
// error when it lies outside every root or cannot be read.
void ReadFileAddress(const std::string& url, const std::vector<std::filesystem::path>& roots,
                     WebResponse& response);

}  // namespace engine
