// The headless front end: `tierup-sim [--prefs FILE] [SCRIPT|-]`.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "frontends/midend/runner.h"
#include "frontends/sim/sim_bot.h"
#include "frontends/sim/sim_server.h"
#include "frontends/sim/verify.h"
#include "platform/log.h"

// Reads the command line, then runs a script through the runner or verifies one file. Options fill
// the configuration first, then the server link is made with it, and only then is the runner built
// and attached to the link. Usage errors, a failed server connection and an unreadable script
// return 2; otherwise the result of the run or the verification is the exit code.
int main(int argc, char** argv) {
    tu::midend::Runner::Config cfg;
    std::string script, server;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--prefs" && i + 1 < argc) {
            cfg.prefsPath = argv[++i];
        } else if (a == "--verify" && i + 1 < argc && argc == 3) {
            // Verification stands alone: argc must be 3, the program, the option and its file.
            tu::setLogEcho(false);
            return sim::verifyMain(argv[++i], std::cout, std::cerr);
        } else if (a == "--record" && i + 1 < argc) {
            cfg.recordDir = argv[++i];
        } else if (a == "--server" && i + 1 < argc) {
            server = argv[++i];
        } else if (script.empty()) {
            script = a;
        } else {
            std::cerr << "usage: tierup-sim [--prefs FILE] [--record DIR] [--server URL] [SCRIPT|-] | tierup-sim "
                         "--verify FILE\n";
            return 2;
        }
    }
    // A failing bot run leaves its replay beside the runner, in the build tree it was built into.
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    // Falls back to the path the program was started by; if that fails too, replayDir keeps its
    // default.
    if (ec) exe = std::filesystem::absolute(argv[0], ec);
    if (!ec) cfg.replayDir = exe.parent_path().string();
    cfg.bot = sim::botCommand;
    tu::setLogEcho(false);
    // Declared before the runner, so it is destroyed after it and outlives the runner attached to
    // it.
    std::unique_ptr<sim::ServerLink> link;
    if (!server.empty()) {
        std::string why;
        if (!(link = sim::connectServer(server, cfg, why))) {
            std::cerr << "--server: " << why << "\n";
            return 2;
        }
    }
    tu::midend::Runner runner(std::cout, std::cerr, cfg);
    if (link) sim::attachServer(runner, *link);
    if (script.empty() || script == "-") return runner.run(std::cin);
    std::ifstream in(script);
    if (!in) {
        std::cerr << "cannot read " << script << "\n";
        return 2;
    }
    return runner.run(in);
}
