// The web game's HTTP client: the browser's fetch() against the server the page was loaded from.
#pragma once

#include <map>

#include "platform/http_client.h"

namespace tu::web {

/// Whether the game plays on the shared board of the server the page was loaded from: by default when that
/// server marks its pages as keeping one (tierup-server does, a plain static host does not); `?board=local`
/// declines, `?board=shared` asks an unmarked host's API. Looked at once, at start, before the first scene.
bool pageHasScoreServer();

class WebHttp final : public HttpClient {
public:
    WebHttp();
    ~WebHttp() override;
    /// Targets are taken relative to the page, so a game served under a path prefix reaches its own server.
    void send(const HttpRequest& req, Done done) override;
    /// fetch()'s answer for request `id` (from the page's script).
    void answered(int id, HttpReply reply);

private:
    int next_ = 0;
    std::map<int, Done> waiting_;
};

}  // namespace tu::web
