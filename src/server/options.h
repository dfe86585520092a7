// The server's settings from its command line, with the defaults `./tierup serve` relies on.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "server/api.h"
#include "server/http_server.h"
#include "server/verify_pool.h"

namespace server {

struct Options {
    HttpSettings http;
    ApiSettings api;
    PoolSettings pool;
    std::string db;    // SQLite file or postgresql:// URL
    std::string site;  // the web game's folder (build/web/site)
    int dbPool = 8;
};

/// Parses the arguments; nullopt with `error` set (or "help") when they are wrong or help was asked.
std::optional<Options> parseOptions(const std::vector<std::string>& args, std::string& error);
std::string usage();

}  // namespace server
