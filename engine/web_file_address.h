#pragma once
// What a web request is answered without the network, shared by both transports:
// "file://" addresses, read from the allowed folders only (the shipped files), for
// loaders that treat both kinds of address alike; and addresses the client refuses.

#include <filesystem>
#include <string>
#include <vector>

#include "engine/web_client.h"

namespace engine {

// Fills `response` from the file the address names: its bytes and status 200, or an
// error when it lies outside every root or cannot be read.
void ReadFileAddress(const std::string& url, const std::vector<std::filesystem::path>& roots,
                     WebResponse& response);

// Fills `response` and returns true for a "file://" address or a refused one; false
// when the request is to go out.
bool AnswerWithoutNetwork(const std::string& url, const WebSettings& settings, WebResponse& response);

}  // namespace engine
