// Building answers and reading targets, shared by the API, the static site and the HTTP layer.
#include "server/http.h"

#include <nlohmann/json.hpp>

namespace server {

HttpResponse HttpResponse::json(int status, std::string body) {
    HttpResponse r;
    r.status = status;
    r.contentType = "application/json";
    r.body = std::move(body);
    // Keeps browsers and proxies from storing the answer.
    r.headers.emplace_back("Cache-Control", "no-store");
    return r;
}

HttpResponse HttpResponse::error(int status, const std::string& message) {
    // Invalid UTF-8 in the message becomes the replacement character; the default handler would
    // throw.
    return json(status,
                nlohmann::json{{"error", message}}.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

std::optional<std::string> percentDecode(std::string_view text, bool plusIsSpace) {
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '%') {
            // Both digits must exist: "%4" stops here, while "%41" gives 4 * 16 + 1 = 65, 'A'.
            // Output is not decoded again, so "%2541" ends as "%41".
            if (i + 2 >= text.size()) return std::nullopt;
            int hi = hex(text[i + 1]), lo = hex(text[i + 2]);
            if (hi < 0 || lo < 0) return std::nullopt;
            c = static_cast<char>(hi * 16 + lo);
            i += 2;
        } else if (c == '+' && plusIsSpace) {
            c = ' ';
        }
        // Checked after decoding, so %00 is refused like a raw NUL.
        if (c == '\0') return std::nullopt;
        out.push_back(c);
    }
    return out;
}

// On false, `path` is already set and `query` may hold the pairs read before the broken one.
bool splitTarget(const std::string& target, std::string& path, std::map<std::string, std::string>& query) {
    auto q = target.find('?');
    path = target.substr(0, q);
    if (q == std::string::npos) return true;
    std::string_view rest = std::string_view(target).substr(q + 1);
    while (!rest.empty()) {
        auto amp = rest.find('&');
        std::string_view pair = rest.substr(0, amp);
        rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
        if (pair.empty()) continue;
        auto eq = pair.find('=');
        // Splitting comes before decoding, so %26 and %3D stay inside a key or value. "a" without
        // '=' gets an empty value.
        auto key = percentDecode(pair.substr(0, eq), true);
        auto value = percentDecode(eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1), true);
        if (!key || !value) return false;
        // The last of a repeated key wins.
        query[*key] = *value;
    }
    return true;
}

}  // namespace server
