// The web game's files as the server hands them out: content types, caching by kind of file, the
// pre-compressed copies a browser accepts, and no path outside the site's folder.
//
// Caching: a file whose name carries a content fingerprint ("tierup.3f9a0c1d.wasm") never changes under that
// name and is kept a year, immutable. Everything else (the page, the service worker, unfingerprinted files)
// is revalidated on every use, cheaply, by its ETag.
#pragma once

#include <string>

#include "server/http.h"

namespace server {

/// The Server-Timing entry every page of the site carries: the web game then plays on this server's board.
inline constexpr const char* kSharedBoardMark = "tierup-board;desc=\"shared\"";

class StaticSite {
public:
    explicit StaticSite(std::string root);
    /// Answers a GET or HEAD for a path under the site; 404 for anything outside it or missing.
    HttpResponse serve(const HttpRequest& request) const;

    static std::string contentType(const std::string& path);
    static bool fingerprinted(const std::string& fileName);

private:
    std::string root_;  // canonical, without a trailing slash; empty when there is no site
};

}  // namespace server
