// The web game's static files: a path is decoded, checked to stay inside the site, answered from the best
// encoding the browser accepts, and cached as the site's own list says.
#include "server/static_site.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>

namespace server {
namespace {

namespace fs = std::filesystem;

bool accepts(const std::string& acceptEncoding, const std::string& coding) {
    std::size_t at = 0;
    while (at < acceptEncoding.size()) {
        std::size_t end = acceptEncoding.find(',', at);
        std::string part = acceptEncoding.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? acceptEncoding.size() : end + 1;
        auto first = part.find_first_not_of(' ');
        if (first == std::string::npos) continue;
        part = part.substr(first);
        auto semi = part.find(';');
        std::string name = part.substr(0, semi);
        while (!name.empty() && name.back() == ' ') name.pop_back();
        if (name != coding) continue;
        // "br;q=0" refuses br; any other weight accepts it.
        return semi == std::string::npos || part.find("q=0", semi) == std::string::npos ||
               part.find_first_of("123456789", semi) != std::string::npos;
    }
    return false;
}

// The decoded path as a relative path of plain names; empty when it tries to leave the site.
std::string safeRelative(const std::string& rawPath) {
    auto decoded = percentDecode(rawPath, false);
    if (!decoded || decoded->empty() || decoded->front() != '/') return {};
    if (decoded->find('\\') != std::string::npos) return {};
    std::string out;
    std::size_t at = 1;
    while (at <= decoded->size()) {
        std::size_t end = decoded->find('/', at);
        if (end == std::string::npos) end = decoded->size();
        std::string segment = decoded->substr(at, end - at);
        if (segment == "." || segment == ".." || (!segment.empty() && segment.front() == '.')) return {};
        if (!segment.empty()) out += (out.empty() ? "" : "/") + segment;
        at = end + 1;
    }
    return out.empty() ? "index.html" : out;
}

std::string etagOf(const struct stat& st, const std::string& coding) {
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "\"%llx-%llx%s%s\"", static_cast<unsigned long long>(st.st_size),
                  static_cast<unsigned long long>(st.st_mtim.tv_sec) * 1000000000ULL + st.st_mtim.tv_nsec,
                  coding.empty() ? "" : "-", coding.c_str());
    return buffer;
}

bool plainFileName(const std::string& name) {
    if (name.empty() || name.size() > 255 || name.front() == '.') return false;
    return name.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-_") ==
           std::string::npos;
}

// The whole of a regular file of at most `limit` bytes; nullopt with `why` set otherwise.
std::optional<std::string> readBounded(const std::string& path, std::size_t limit, std::string& why) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        why = "cannot be read";
        return std::nullopt;
    }
    struct stat st {};
    std::string text;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        why = "is not a regular file";
    } else if (static_cast<unsigned long long>(st.st_size) > limit) {
        why = "is larger than " + std::to_string(limit) + " bytes";
    } else {
        // Read one byte past the bound: a file that grew since fstat is refused, not cut.
        text.resize(limit + 1);
        std::size_t got = 0;
        for (ssize_t n; got < text.size() && (n = read(fd, text.data() + got, text.size() - got)) != 0;) {
            if (n < 0) {
                why = "cannot be read";
                break;
            }
            got += static_cast<std::size_t>(n);
        }
        if (why.empty() && got > limit) why = "is larger than " + std::to_string(limit) + " bytes";
        text.resize(got);
    }
    close(fd);
    if (!why.empty()) return std::nullopt;
    return text;
}

}  // namespace

StaticSite::StaticSite(std::string root) {
    std::error_code ec;
    auto canonical = fs::canonical(root, ec);
    if (ec || !fs::is_directory(canonical, ec)) return;
    root_ = canonical.string();
    readCacheList();
}

std::optional<std::set<std::string>> StaticSite::parseCacheList(const std::string& text, std::string& why) {
    // JSON's own text, as both servers read it: a byte-order mark is no part of it (nlohmann would skip one).
    auto doc = text.starts_with("\xEF\xBB\xBF") ? nlohmann::json(nlohmann::json::value_t::discarded)
                                                : nlohmann::json::parse(text, nullptr, false);
    if (doc.is_discarded()) {
        why = "is not JSON";
        return std::nullopt;
    }
    if (!doc.is_object() || doc.size() != 1 || !doc.contains("immutable") || !doc["immutable"].is_array()) {
        why = "is not an object whose only member is \"immutable\", a list of names";
        return std::nullopt;
    }
    const auto& names = doc["immutable"];
    if (names.size() > kCacheListMaxNames) {
        why = "names more than " + std::to_string(kCacheListMaxNames) + " files";
        return std::nullopt;
    }
    std::set<std::string> out;
    for (const auto& name : names) {
        if (!name.is_string() || !plainFileName(name.get<std::string>())) {
            why = "names " + name.dump().substr(0, 80) + ", which is not a file of the site's top folder";
            return std::nullopt;
        }
        out.insert(name.get<std::string>());
    }
    return out;
}

void StaticSite::readCacheList() {
    std::string path = root_ + "/" + kCacheListName;
    std::string why;
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(path, ec))) {
        why = "is missing";
    } else if (auto canonical = fs::canonical(path, ec); ec || !canonical.string().starts_with(root_ + "/")) {
        why = "leads outside the site, or nowhere";
    } else if (auto text = readBounded(canonical.string(), kCacheListMaxBytes, why)) {
        if (auto names = parseCacheList(*text, why)) immutable_ = std::move(*names);
    }
    if (!why.empty()) {
        cacheListProblem_ =
            "the site's " + path + " " + why + "; every file of the site is sent with Cache-Control: no-cache";
    }
}

const char* StaticSite::cacheControl(const std::string& relative) const {
    return immutable_.count(relative) ? kCacheImmutable : kCacheRevalidate;
}

std::string StaticSite::contentType(const std::string& path) {
    static const std::pair<const char*, const char*> kTypes[] = {{".html", "text/html; charset=utf-8"},
                                                                 {".js", "text/javascript; charset=utf-8"},
                                                                 {".mjs", "text/javascript; charset=utf-8"},
                                                                 {".wasm", "application/wasm"},
                                                                 {".css", "text/css; charset=utf-8"},
                                                                 {".json", "application/json"},
                                                                 {".webmanifest", "application/manifest+json"},
                                                                 {".png", "image/png"},
                                                                 {".svg", "image/svg+xml"},
                                                                 {".ico", "image/x-icon"},
                                                                 {".ogg", "audio/ogg"},
                                                                 {".mp3", "audio/mpeg"},
                                                                 {".wav", "audio/wav"},
                                                                 {".ttf", "font/ttf"},
                                                                 {".woff2", "font/woff2"},
                                                                 {".txt", "text/plain; charset=utf-8"}};
    for (const auto& [ext, type] : kTypes) {
        if (path.ends_with(ext)) return type;
    }
    return "application/octet-stream";
}

HttpResponse StaticSite::serve(const HttpRequest& request) const {
    if (request.method != "GET" && request.method != "HEAD") return HttpResponse::error(405, "method not allowed");
    std::string relative = safeRelative(request.path);
    if (root_.empty() || relative.empty()) return HttpResponse::error(404, "not found");
    std::string path = root_ + "/" + relative;
    std::error_code ec;
    if (fs::is_directory(path, ec)) path += "/index.html";
    auto canonical = fs::canonical(path, ec);
    struct stat st {};
    // A link that points out of the site is treated as missing.
    if (ec || !canonical.string().starts_with(root_ + "/") || stat(canonical.c_str(), &st) != 0 ||
        !S_ISREG(st.st_mode)) {
        return HttpResponse::error(404, "not found");
    }
    HttpResponse r;
    r.contentType = contentType(canonical.string());
    r.filePath = canonical.string();
    std::string coding;
    bool variants = false;
    const std::string acceptEncoding = request.header("accept-encoding");
    for (auto [suffix, name] : {std::pair{".br", "br"}, std::pair{".gz", "gzip"}}) {
        // A copy is a file of its own: it too must lie inside the site (a link out is no copy).
        auto copy = fs::canonical(canonical.string() + suffix, ec);
        struct stat pre {};
        if (ec || !copy.string().starts_with(root_ + "/") || stat(copy.c_str(), &pre) != 0 || !S_ISREG(pre.st_mode)) {
            continue;
        }
        variants = true;
        if (coding.empty() && accepts(acceptEncoding, name)) {
            coding = name;
            r.filePath = copy.string();
            st = pre;
        }
    }
    r.fileSize = static_cast<std::size_t>(st.st_size);
    std::string etag = etagOf(st, coding);
    // Only a listed name that is the file itself: where a link leads may change under the link's name.
    bool asFound = canonical.string() == root_ + "/" + relative;
    r.headers.emplace_back("Cache-Control", asFound ? cacheControl(relative) : kCacheRevalidate);
    r.headers.emplace_back("ETag", etag);
    if (variants) r.headers.emplace_back("Vary", "Accept-Encoding");
    // The page learns from its own response that this server keeps the shared board: the browser exposes a
    // navigation's Server-Timing to the page without another request, also when the page comes from the
    // service worker's cache. A plain static host leaves it out, and the page keeps its local board there.
    if (r.contentType.starts_with("text/html")) r.headers.emplace_back("Server-Timing", kSharedBoardMark);
    if (!coding.empty()) r.headers.emplace_back("Content-Encoding", coding);
    if (request.header("if-none-match") == etag) {
        r.status = 304;
        r.filePath.clear();
        r.fileSize = 0;
    }
    return r;
}

}  // namespace server
