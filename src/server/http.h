// The server's view of one HTTP exchange, apart from the HTTP library: what the API and the static site read
// and what they answer.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace server {

struct HttpRequest {
    std::string method;                          // "GET", "POST", ...
    std::string target;                          // as sent: path and query
    std::string path;                            // the target before '?', not decoded
    std::map<std::string, std::string> query;    // decoded
    std::map<std::string, std::string> headers;  // names in lower case; the last of a repeated one
    std::vector<std::string> repeated;           // names (lower case) of headers sent more than once
    std::optional<std::size_t> contentLength;
    std::string body;
    std::string peer;  // the client's address

    std::string header(const std::string& lowerName) const {
        auto it = headers.find(lowerName);
        return it == headers.end() ? std::string() : it->second;
    }
};

struct HttpResponse {
    int status = 200;
    std::string contentType;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::string filePath;  // when set, the body is this file's contents (a static file)
    std::size_t fileSize = 0;
    bool close = false;  // end the connection after this answer

    static HttpResponse json(int status, std::string body);
    static HttpResponse error(int status, const std::string& message);
};

/// Splits a target into its path and decoded query values; false when the percent-encoding is broken.
bool splitTarget(const std::string& target, std::string& path, std::map<std::string, std::string>& query);
/// Decodes %XX (and '+' as a space when `plusIsSpace`); nullopt for a broken escape or a NUL byte.
std::optional<std::string> percentDecode(std::string_view text, bool plusIsSpace);

}  // namespace server
