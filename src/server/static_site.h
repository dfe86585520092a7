// The web game's files as the server hands them out: content types, caching by the site's own list, the
// pre-compressed copies a browser accepts, and no path outside the site's folder.
//
// Caching: the site maker (src/frontends/web/tools/make_site.js) names each file it fingerprints after its
// contents and lists those names in the site's cache.json; such a file never changes under its name and is
// kept a year, immutable. Everything else (the page, the service worker, any file the list does not name,
// whatever its name looks like) is revalidated on every use, cheaply, by its ETag. The list is read once, when
// the site is opened: a later build in the same folder is served "no-cache" for its new names until the next
// start, which costs a revalidation and never serves a stale file.
#pragma once

#include <optional>
#include <set>
#include <string>

#include "server/http.h"

namespace server {

/// The Server-Timing entry every page of the site carries: the web game then plays on this server's board.
inline constexpr const char* kSharedBoardMark = "tierup-board;desc=\"shared\"";

/// The file in the site's folder that names its immutable files, and the bounds it is read within.
inline constexpr const char* kCacheListName = "cache.json";
inline constexpr std::size_t kCacheListMaxBytes = 64 * 1024;
inline constexpr std::size_t kCacheListMaxNames = 1024;

inline constexpr const char* kCacheImmutable = "public, max-age=31536000, immutable";
inline constexpr const char* kCacheRevalidate = "no-cache";

class StaticSite {
public:
    /// Opens the site in `root` (none when empty or missing) and reads its cache list.
    explicit StaticSite(std::string root);
    /// Answers a GET or HEAD for a path under the site; 404 for anything outside it or missing.
    HttpResponse serve(const HttpRequest& request) const;

    static std::string contentType(const std::string& path);
    /// The Cache-Control for the file at `relative` (a path inside the site, '/'-separated, not a link).
    const char* cacheControl(const std::string& relative) const;
    /// Why the cache list was refused or is missing (every file is then "no-cache"); empty when it was read.
    const std::string& cacheListProblem() const { return cacheListProblem_; }

    /// The names a cache list's text gives, or nullopt with `why` set: a JSON object {"immutable": [names]},
    /// each a plain file name of the site's top folder (letters, digits, '.', '-', '_'; not starting with '.').
    static std::optional<std::set<std::string>> parseCacheList(const std::string& text, std::string& why);

private:
    void readCacheList();

    std::string root_;  // canonical, without a trailing slash; empty when there is no site
    std::set<std::string> immutable_;
    std::string cacheListProblem_;
};

}  // namespace server
