// The site's cache rules in the score server's static handler, from the table tools/serve.js is held to as well
// (tests/web/site_cache_cases.json): only the names the site's cache.json lists are immutable.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "server/static_site.h"
#include "support/server_harness.h"

namespace {

using nlohmann::json;
using server::StaticSite;
using server_test::TempDir;

json cacheCases() {
    std::ifstream in(TIERUP_SOURCE_DIR "/tests/web/site_cache_cases.json");
    std::stringstream text;
    text << in.rdbuf();
    return json::parse(text.str());
}

void write(const std::string& file, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// The cache.json one entry of the table's `lists` describes, written into `site` (nothing for `absent`).
void writeList(const json& cases, const json& list, const std::string& site) {
    json names = cases["listed"];
    if (list.contains("names")) {
        for (int i = 0; names.size() < list["names"].get<std::size_t>(); ++i)
            names.push_back("filler-" + std::to_string(i) + ".js");
    }
    std::string text = list.contains("text") ? list["text"].get<std::string>() : json{{"immutable", names}}.dump();
    if (list.contains("padTo")) text.resize(list["padTo"].get<std::size_t>(), ' ');
    if (list.value("absent", false)) return;
    if (list.value("linkOutside", false)) {
        std::string outside = std::filesystem::path(site).parent_path().string() + "/outside-cache.json";
        write(outside, text);
        std::filesystem::create_symlink(outside, site + "/cache.json");
        return;
    }
    write(site + "/cache.json", text);
}

// The site of the table, with cache.json from `list` (the listed names when null).
std::string makeSite(const TempDir& dir, const json& cases, const json& list) {
    std::string site = dir.path() + "/site";
    for (const auto& name : cases["files"]) write(site + "/" + name.get<std::string>(), name.get<std::string>());
    writeList(cases, list.is_null() ? json::object() : list, site);
    return site;
}

std::string cacheControlOf(const StaticSite& site, const std::string& path) {
    server::HttpRequest request;
    request.method = "GET";
    request.path = path;
    auto r = site.serve(request);
    if (r.status != 200) return "status " + std::to_string(r.status);
    for (const auto& [name, value] : r.headers) {
        if (name == "Cache-Control") return value;
    }
    return "no Cache-Control";
}

TEST(StaticSiteCache, OnlyTheListedNamesAreImmutable) {
    json cases = cacheCases();
    TempDir dir;
    StaticSite site(makeSite(dir, cases, nullptr));
    EXPECT_EQ(site.cacheListProblem(), "");
    for (const auto& c : cases["cases"]) {
        EXPECT_EQ(cacheControlOf(site, c["path"]), c["cache"].get<std::string>())
            << c["path"] << ": " << c["why"].get<std::string>();
    }
}

TEST(StaticSiteCache, AListRefusedOrMissingIsSaidAndMakesEveryFileNoCache) {
    json cases = cacheCases();
    for (const auto& list : cases["lists"]) {
        SCOPED_TRACE(list.dump().substr(0, 120));
        TempDir dir;
        StaticSite site(makeSite(dir, cases, list));
        if (!list.contains("refusal")) {
            EXPECT_EQ(site.cacheListProblem(), "");
            for (const auto& c : cases["cases"]) EXPECT_EQ(cacheControlOf(site, c["path"]), c["cache"]) << c["path"];
            continue;
        }
        EXPECT_NE(site.cacheListProblem().find(list["refusal"].get<std::string>()), std::string::npos)
            << site.cacheListProblem();
        EXPECT_NE(site.cacheListProblem().find("no-cache"), std::string::npos) << site.cacheListProblem();
        for (const auto& c : cases["cases"]) {
            if (c["path"] == "/cache.json") continue;  // not there, or a link out of the site: a 404
            EXPECT_EQ(cacheControlOf(site, c["path"]), "no-cache") << c["path"];
        }
    }
}

// A link inside the site is served, but never as immutable: where it leads may change under its name, whether
// the list names the link (here leading to the page) or the file it leads to.
TEST(StaticSiteCache, ALinkIsNeverImmutable) {
    json cases = cacheCases();
    TempDir dir;
    std::string root = makeSite(dir, cases, nullptr);
    std::filesystem::remove(root + "/glue.0123456789ab.js");
    std::filesystem::create_symlink(root + "/index.html", root + "/glue.0123456789ab.js");
    std::filesystem::create_symlink(root + "/tierup.0123456789ab.wasm", root + "/other.js");
    StaticSite site(root);
    EXPECT_EQ(cacheControlOf(site, "/glue.0123456789ab.js"), "no-cache");
    EXPECT_EQ(cacheControlOf(site, "/other.js"), "no-cache");
    EXPECT_EQ(cacheControlOf(site, "/tierup.0123456789ab.wasm"), "public, max-age=31536000, immutable");
}

}  // namespace
