#pragma once
// quellor-server's options: the command line and the settings file share one table,
// which also writes --help, so that every limit a deployment may change is an option.

#include <string>
#include <vector>

#include "server/game_server.h"

namespace quellor::server {

struct ServerOptions {
  GameServerSettings settings;  // db_path filled in: from --db, or in data_dir
  std::string data_dir = "quellor-data";
  bool db_given = false;        // --db named the database (data_dir then unused)
  bool help = false;
};

// Reads the arguments (without the program's name). `--config FILE` reads an INI file
// first: its [server] section's keys are the options' names without "--" (a flag's
// value "1" or "0"); the command line overrides it. False with a reason.
bool ParseServerOptions(const std::vector<std::string>& args, ServerOptions* out, std::string* error);

// The usage text: every option, its value and its default.
std::string ServerOptionsHelp();

}  // namespace quellor::server
