// The desktop game's entry point: `tierup-desktop [options]` (see --help).
#include <cstdio>
#include <string>

#include "frontends/desktop/app.h"
#include "frontends/desktop/options.h"

// Turns the command line into Options and hands them to runApp, whose result becomes the exit
// status; a rejected command line ends with 2 before runApp is ever called.
int main(int argc, char** argv) {
    tu::desktop::Options options;
    std::string error;
    if (!tu::desktop::parseOptions(argc - 1, argv + 1, options, error)) {
        std::fprintf(stderr, "tierup-desktop: %s\n%s", error.c_str(), tu::desktop::usageText());
        return 2;
    }
    if (options.help) {
        std::fputs(tu::desktop::usageText(), stdout);
        return 0;
    }
    return tu::desktop::runApp(options);
}
