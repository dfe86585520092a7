// tierup-server: the shared score board whose entries are proved by their replays, and the web game's host.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>

#include "server/crypto.h"
#include "server/options.h"

namespace {

using namespace server;

// One server per SQLite file: its leases are then all ours to give back at start. Several servers share
// PostgreSQL instead.
bool lockSqliteFile(const std::string& path) {
    int fd = open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    return fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0;  // held until the process ends
}

std::unique_ptr<Store> openStore(const Options& o) {
    bool sqlite = !o.db.starts_with("postgresql://") && !o.db.starts_with("postgres://");
    if (sqlite) {
        std::error_code ec;
        auto parent = std::filesystem::path(o.db).parent_path();
        if (!parent.empty()) std::filesystem::create_directories(parent, ec);
        // A read-only file or file system: SQLite would open it and answer reads, and fail every round.
        std::string folder = parent.empty() ? std::string(".") : parent.string();
        bool exists = access(o.db.c_str(), F_OK) == 0;
        if ((exists && access(o.db.c_str(), W_OK) != 0) || access(folder.c_str(), W_OK) != 0) {
            std::fprintf(stderr, "tierup-server: the database %s cannot be written (%s); not starting\n",
                         exists ? o.db.c_str() : folder.c_str(), std::strerror(errno));
            return nullptr;
        }
        if (!lockSqliteFile(o.db)) {
            std::fprintf(stderr, "tierup-server: another server is using %s\n", o.db.c_str());
            return nullptr;
        }
    }
    std::string error;
    auto db = Database::open(o.db, o.dbPool, error);
    auto store = db ? std::make_unique<Store>(std::move(db)) : nullptr;
    if (!store || !store->init(error)) {
        // The URL may carry a password: only the kind of database is named.
        std::fprintf(stderr, "tierup-server: cannot open the %s database: %s\n", sqlite ? "SQLite" : "PostgreSQL",
                     error.c_str());
        return nullptr;
    }
    if (sqlite) store->releaseLeases("");
    return store;
}

// Every open connection is a file descriptor: take all the kernel allows this process, not the default 1,024.
void raiseOpenFileLimit() {
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::string error;
    auto options = parseOptions(std::vector<std::string>(argv + 1, argv + argc), error);
    if (!options) {
        std::fprintf(stderr, "%s%s", error == "help" ? "" : ("tierup-server: " + error + "\n").c_str(),
                     usage().c_str());
        return error == "help" ? 0 : 2;
    }
    signal(SIGPIPE, SIG_IGN);
    raiseOpenFileLimit();
    auto store = openStore(*options);
    if (!store) return 1;
    StaticSite site(options->site);
    if (!site.cacheListProblem().empty()) std::fprintf(stderr, "tierup-server: %s\n", site.cacheListProblem().c_str());
    Api* api = nullptr;  // made after the pool, which tells it of new entries
    VerifyPool pool(*store, options->pool, "server-" + std::to_string(getpid()) + "-" + randomHex(6),
                    [&api](std::int64_t entry) {
                        if (api) api->entryRecorded(entry);
                    });
    Api service(*store, site, options->api, [&pool] { pool.wake(); });
    api = &service;
    if (!service.loadBoards(error)) {
        std::fprintf(stderr, "tierup-server: %s\n", error.c_str());
        return 1;
    }
    HttpServer http(service, options->http);
    if (!http.bind(error)) {
        std::fprintf(stderr, "tierup-server: cannot listen on %s:%u: %s\n", options->http.host.c_str(),
                     options->http.port, error.c_str());
        return 1;
    }
    pool.start();
    std::printf("tierup-server: listening on http://%s:%u/\n", options->http.host.c_str(), http.port());
    std::fflush(stdout);
    http.run();
    pool.stop();
    std::fprintf(stderr, "tierup-server: stopped\n");
    return 0;
}
