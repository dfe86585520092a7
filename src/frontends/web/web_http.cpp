// The web game's HTTP client over fetch(); answers reach the game at the next tick through the main-thread queue.
#include "frontends/web/web_http.h"

#include <emscripten.h>

#include <cstdlib>
#include <string>

#include "platform/services.h"

namespace {
tu::web::WebHttp* active = nullptr;  // the one client whose answers the page delivers
}

// clang-format off
// Chosen once, before the game starts: the game's services must be in place before its first frame.
// tierup-server marks its pages with a Server-Timing entry (see the server's static files), which the browser
// hands to the page with the navigation's timing: no request, and the mark holds for a page from the service
// worker's cache too, so a player offline keeps the shared board's pending rounds. Where the browser keeps the
// entries from the page (not a secure context: no service worker either), the page's own headers are asked
// once. `?board=local` keeps the local board on any host; `?board=shared` asks for the shared board of a host
// that does not mark its pages, when its API answers.
EM_JS(int, tu_page_has_score_server, (), {
    const board = new URLSearchParams(window.location.search).get('board');
    if (board === 'local') return 0;
    const ask = (method, target) => {
        const x = new XMLHttpRequest();
        x.open(method, target, false);
        x.send();
        return x;
    };
    try {
        if (board === 'shared') {
            const x = ask('GET', 'api/daily');
            return x.status === 200 && x.responseText.indexOf('"date"') >= 0 ? 1 : 0;
        }
        const nav = performance.getEntriesByType('navigation')[0];
        if (nav && Array.isArray(nav.serverTiming)) {
            return nav.serverTiming.some((t) => t.name === 'tierup-board' && t.description === 'shared') ? 1 : 0;
        }
        const timing = String(ask('HEAD', window.location.pathname).getResponseHeader('Server-Timing'));
        return timing.split(',').some((t) => t.trim() === 'tierup-board;desc="shared"') ? 1 : 0;
    } catch (e) {
        return 0;
    }
});

EM_JS(void, tu_http_send, (int id, const char* method, const char* target, const char* type, const char* bearer,
                           const unsigned char* body, int bodyLen), {
    const headers = {};
    const t = UTF8ToString(type), b = UTF8ToString(bearer), m = UTF8ToString(method);
    if (t) headers['Content-Type'] = t;
    if (b) headers['Authorization'] = 'Bearer ' + b;
    const init = {method: m, headers: headers, cache: 'no-store', credentials: 'same-origin'};
    if (m !== 'GET') init.body = HEAPU8.slice(body, body + bodyLen);
    const done = (status, bytes, retry) => {
        const n = bytes ? bytes.length : 0;
        const p = n ? _malloc(n) : 0;
        if (n) HEAPU8.set(bytes, p);
        _tu_web_http_done(id, status, p, n, retry);
        if (p) _free(p);
    };
    fetch(UTF8ToString(target).replace(new RegExp('^[/]'), String()), init)
        .then((r) => r.arrayBuffer().then((a) => done(r.status, new Uint8Array(a),
                                                      parseInt(r.headers.get('Retry-After') || '0', 10) || 0)))
        .catch(() => done(0, null, 0));
});
// clang-format on

extern "C" EMSCRIPTEN_KEEPALIVE void tu_web_http_done(int id, int status, const char* body, int len, int retryAfter) {
    if (!active) return;
    tu::HttpReply r;
    r.status = status;
    if (body && len > 0) r.body.assign(body, size_t(len));
    r.retryAfter = retryAfter;
    active->answered(id, std::move(r));
}

namespace tu::web {

bool pageHasScoreServer() { return tu_page_has_score_server() != 0; }

WebHttp::WebHttp() { active = this; }
WebHttp::~WebHttp() {
    if (active == this) active = nullptr;
}

void WebHttp::send(const HttpRequest& req, Done done) {
    int id = ++next_;
    waiting_[id] = std::move(done);
    tu_http_send(id, req.method.c_str(), req.target.c_str(), req.contentType.c_str(), req.bearer.c_str(),
                 reinterpret_cast<const unsigned char*>(req.body.data()), int(req.body.size()));
}

void WebHttp::answered(int id, HttpReply reply) {
    auto it = waiting_.find(id);
    if (it == waiting_.end()) return;
    Done done = std::move(it->second);
    waiting_.erase(it);
    postToMainThread([done = std::move(done), reply = std::move(reply)] { done(reply); });
}

}  // namespace tu::web
