// libFuzzer target for the score server's request path: raw bytes through the HTTP parser the listener uses,
// the head reader, the pre-body checks and the API over an in-memory database. Whatever arrives, the answer
// is a well-formed status, JSON under /api/, and never a storage failure.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

#include <nlohmann/json.hpp>

#include "server/api.h"
#include "server/crypto.h"
#include "server/request_head.h"

namespace {

namespace http = boost::beast::http;
using namespace server;

// A player whose token the dictionary knows, with one open round, so that the fuzzer reaches the signed-in calls.
constexpr const char* kToken = "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa";
constexpr const char* kRound = "00000000000000000000000000000000";

struct World {
    std::unique_ptr<Store> store;
    StaticSite site{""};
    std::unique_ptr<Api> api;

    World() {
        std::string error;
        store = std::make_unique<Store>(Database::open(":memory:", 1, error));
        if (!store->init(error)) std::abort();
        std::int64_t id = 0;
        store->registerPlayer("Fuzz", "fuzz", sha256Hex(kToken), 0, id);
        ApiSettings settings;
        settings.addressRate = settings.tokenRate = settings.registerRate = 0;
        settings.roundTtlSeconds = std::numeric_limits<std::int64_t>::max() / 2;
        RoundTerms terms;
        if (store->issueRound(Round{kRound, id, 7, "", 0}, 0, 0, settings.roundTtlSeconds, terms) !=
            IssueOutcome::Issued)
            std::abort();
        api = std::make_unique<Api>(*store, site, settings, [] {});
    }
};

[[noreturn]] void fail(const char* what, const HttpResponse& r) {
    std::fprintf(stderr, "server request: %s (status %d): %s\n", what, r.status, r.body.c_str());
    std::abort();
}

void check(const HttpRequest& request, const HttpResponse& r) {
    if (r.status < 200 || r.status > 599) fail("status out of range", r);
    if (r.status == 500) fail("storage failure", r);
    if (request.path.starts_with("/api/") && r.contentType == "application/json" &&
        nlohmann::json::parse(r.body, nullptr, false).is_discarded()) {
        fail("answer is not JSON", r);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static World world;
    http::request_parser<http::string_body> parser;
    parser.header_limit(16 * 1024);
    parser.body_limit(std::numeric_limits<std::uint64_t>::max());
    parser.eager(false);  // the head alone first, as the listener's async_read_header: no body buffer yet
    boost::asio::const_buffer input(data, size);
    boost::beast::error_code ec;
    std::size_t used = parser.put(input, ec);
    if (ec && ec != http::error::need_more) return 0;
    if (!parser.is_header_done()) return 0;
    HttpRequest request;
    if (!readRequestHead(parser, "127.0.0.1", request)) return 0;
    if (auto early = world.api->beforeBody(request)) {
        check(request, *early);
        return 0;
    }
    parser.body_limit(world.api->bodyLimit(request));
    parser.eager(true);
    while (!parser.is_done() && used < size) {
        std::size_t n = parser.put(boost::asio::const_buffer(data + used, size - used), ec);
        if (ec || n == 0) return 0;
        used += n;
    }
    if (!parser.is_done()) return 0;
    request.body = parser.get().body();
    check(request, world.api->handle(request));
    return 0;
}
