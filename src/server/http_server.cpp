// The HTTP/1.1 listener on Boost.Beast: deadlines per phase, body caps before the body, keep-alive.
#include "server/http_server.h"

#include "server/request_head.h"

#include <utility>  // boost 1.74's asio uses std::exchange without including it

#include <algorithm>
#include <boost/asio.hpp>
#include <boost/beast.hpp>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

namespace server {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

class Session;

// An answer to a connection refused at the door, written without waiting: the socket is new and empty.
void refuseAtOnce(tcp::socket& socket, const char* status) {
    const std::string body = "{\"error\": \"too many connections from this address\"}";
    std::string text = std::string("HTTP/1.1 ") + status +
                       "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
                       "\r\nRetry-After: 1\r\nConnection: close\r\n\r\n" + body;
    beast::error_code ec;
    socket.non_blocking(true, ec);
    socket.write_some(asio::buffer(text), ec);
    socket.shutdown(tcp::socket::shutdown_both, ec);
    socket.close(ec);
}

// Every open connection by address, and which of them sit idle (waiting for a request): the per-address cap,
// and the connections given up first when the process runs out of file descriptors.
class Registry {
public:
    bool enter(Session* s, const std::string& address, int cap) {
        std::lock_guard lock(mutex_);
        int& n = perAddress_[address];
        if (cap > 0 && n >= cap) return false;
        ++n;
        sessions_[s] = {};
        return true;
    }
    void leave(Session* s, const std::string& address) {
        std::lock_guard lock(mutex_);
        sessions_.erase(s);
        if (auto it = perAddress_.find(address); it != perAddress_.end() && --it->second <= 0) perAddress_.erase(it);
    }
    void idle(Session* s, std::weak_ptr<Session> self, bool idle) {
        std::lock_guard lock(mutex_);
        auto it = sessions_.find(s);
        if (it == sessions_.end()) return;
        it->second.self = std::move(self);
        it->second.idleSince = idle ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point{};
    }
    /// The `count` connections idle the longest.
    std::vector<std::shared_ptr<Session>> oldestIdle(std::size_t count) {
        std::vector<std::pair<std::chrono::steady_clock::time_point, std::weak_ptr<Session>>> idle;
        {
            std::lock_guard lock(mutex_);
            for (const auto& [s, e] : sessions_) {
                if (e.idleSince != std::chrono::steady_clock::time_point{}) idle.emplace_back(e.idleSince, e.self);
            }
        }
        std::size_t n = std::min(count, idle.size());
        std::partial_sort(idle.begin(), idle.begin() + static_cast<std::ptrdiff_t>(n), idle.end(),
                          [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<std::shared_ptr<Session>> out;
        for (std::size_t i = 0; i < n; ++i) {
            if (auto s = idle[i].second.lock()) out.push_back(std::move(s));
        }
        return out;
    }

private:
    struct Entry {
        std::weak_ptr<Session> self;
        std::chrono::steady_clock::time_point idleSince;  // zero while a request is being read or answered
    };
    std::mutex mutex_;
    std::unordered_map<std::string, int> perAddress_;
    std::unordered_map<Session*, Entry> sessions_;
};

class Session : public std::enable_shared_from_this<Session> {
public:
    Session(tcp::socket socket, Api& api, const HttpSettings& settings, Registry& registry, std::string address,
            asio::thread_pool& blocking)
        : stream_(std::move(socket)),
          api_(api),
          settings_(settings),
          registry_(registry),
          address_(std::move(address)),
          blocking_(blocking) {}
    ~Session() {
        if (entered_) registry_.leave(this, address_);
    }
    /// Counts the connection against its address's cap; false (and it is turned away) when that is full.
    bool enter(int cap) { return entered_ = registry_.enter(this, address_, cap); }

    /// Turned away at the door (the address holds its cap of connections).
    void refuse() { refuseAtOnce(stream_.socket(), "503 Service Unavailable"); }

    /// Closes the connection from any thread (on its own strand).
    void shed() {
        asio::post(stream_.get_executor(), [self = shared_from_this()] { self->close(); });
    }

    void readHeader() {
        registry_.idle(this, weak_from_this(), true);
        parser_.emplace();
        parser_->header_limit(static_cast<std::uint32_t>(settings_.headerLimit));
        parser_->body_limit(std::numeric_limits<std::uint64_t>::max());  // the API caps it once it knows the route
        stream_.expires_after(std::chrono::seconds(settings_.headerSeconds));
        http::async_read_header(stream_, buffer_, *parser_,
                                [self = shared_from_this()](beast::error_code ec, std::size_t) { self->onHeader(ec); });
    }

private:
    void onHeader(beast::error_code ec) {
        registry_.idle(this, weak_from_this(), false);
        // The client left or took too long: nothing to answer. Garbage or headers too large: say which.
        if (ec == http::error::header_limit) {
            request_ = HttpRequest{};
            return reply(HttpResponse::error(431, "the request's headers are too large"), false);
        }
        bool parseError = ec && ec.category() == http::make_error_code(http::error::bad_target).category() &&
                          ec != http::error::end_of_stream && ec != http::error::partial_message;
        if (parseError) {
            request_ = HttpRequest{};
            return reply(HttpResponse::error(400, "malformed request"), false);
        }
        if (ec) return close();
        if (!readRequestHead()) return reply(HttpResponse::error(400, "malformed request target"), false);
        if (auto early = api_.beforeBody(request_)) {
            return reply(std::move(*early), parser_->is_done() && !early->close);
        }
        parser_->body_limit(api_.bodyLimit(request_));
        if (parser_->is_done()) return process();
        if (beast::iequals(parser_->get()[http::field::expect], "100-continue")) {
            // The client waits for this before sending the body it announced.
            auto go = std::make_shared<http::response<http::empty_body>>(http::status::continue_, 11);
            stream_.expires_after(std::chrono::seconds(settings_.bodySeconds));
            return http::async_write(stream_, *go, [self = shared_from_this(), go](beast::error_code ec, std::size_t) {
                if (ec) return self->close();
                self->readBody();
            });
        }
        readBody();
    }

    void readBody() {
        stream_.expires_after(std::chrono::seconds(settings_.bodySeconds));
        http::async_read(stream_, buffer_, *parser_,
                         [self = shared_from_this()](beast::error_code ec, std::size_t) { self->onBody(ec); });
    }

    bool readRequestHead() {
        beast::error_code ec;
        // Fails if the client has already gone; the error code avoids an exception and the peer
        // becomes "?".
        auto peer = stream_.socket().remote_endpoint(ec);
        return server::readRequestHead(*parser_, ec ? std::string("?") : peer.address().to_string(), request_);
    }

    void onBody(beast::error_code ec) {
        if (ec == http::error::body_limit) {
            // The rest of the body is still unread, so this connection cannot carry another
            // request.
            return reply(HttpResponse::error(413, "the body is larger than the limit"), false);
        }
        if (ec == beast::error::timeout) return reply(HttpResponse::error(408, "the body came too slowly"), false);
        if (ec) return close();
        request_.body = std::move(parser_->get().body());
        process();
    }

    void process() {
        if (api_.answersFromMemory(request_)) return finish(api_.handle(request_));
        // A call that waits on the database runs on the blocking threads, so that the answers from memory (the
        // boards, the site) never queue behind a commit. The stream is left alone meanwhile: nothing is pending.
        asio::post(blocking_, [self = shared_from_this()] {
            HttpResponse response = self->api_.handle(self->request_);
            asio::post(self->stream_.get_executor(),
                       [self, response = std::move(response)]() mutable { self->finish(std::move(response)); });
        });
    }

    void finish(HttpResponse response) {
        bool keep = parser_->get().keep_alive() && !response.close;
        reply(std::move(response), keep);
    }

    template <class Body>
    void prepare(http::response<Body>& res, const HttpResponse& from, bool keep) {
        res.version(11);
        res.result(static_cast<unsigned>(from.status));
        if (!from.contentType.empty()) res.set(http::field::content_type, from.contentType);
        // set replaces an earlier field of the same name, so a repeated header in the answer keeps
        // its last value.
        for (const auto& [name, value] : from.headers) res.set(name, value);
        res.set("X-Content-Type-Options", "nosniff");
        res.keep_alive(keep);
    }

    void reply(HttpResponse from, bool keep) {
        // Neither answer may carry a body. Sending one would leave bytes that the client takes for
        // the start of the next response.
        if (request_.method == "HEAD" || from.status == 304) {
            auto res = std::make_shared<http::response<http::empty_body>>();
            prepare(*res, from, keep);
            // HEAD reports the length that GET would send: a file's recorded size, or the size of
            // the prepared body.
            if (from.status != 304) res->content_length(from.filePath.empty() ? from.body.size() : from.fileSize);
            return send(res, keep);
        }
        if (!from.filePath.empty()) {
            http::file_body::value_type file;
            beast::error_code ec;
            // Opened before the response is built, so a file that has vanished or cannot be read
            // can still become a 404.
            file.open(from.filePath.c_str(), beast::file_mode::scan, ec);
            if (!ec) {
                auto res = std::make_shared<http::response<http::file_body>>();
                prepare(*res, from, keep);
                res->body() = std::move(file);
                res->prepare_payload();
                return send(res, keep);
            }
            // Replaces the whole answer, so the file's caching headers and type do not stick to
            // the 404.
            from = HttpResponse::error(404, "not found");
        }
        auto res = std::make_shared<http::response<http::string_body>>();
        prepare(*res, from, keep);
        res->body() = std::move(from.body);
        res->prepare_payload();
        send(res, keep);
    }

    template <class Message>
    void send(std::shared_ptr<Message> res, bool keep) {
        stream_.expires_after(std::chrono::seconds(settings_.bodySeconds));  // a reader too slow is let go too
        // async_write keeps a reference to the message, so the handler holds res until the write
        // ends.
        http::async_write(stream_, *res, [self = shared_from_this(), res, keep](beast::error_code ec, std::size_t) {
            if (!ec && keep) return self->readHeader();
            self->close();
        });
    }

    void close() {
        beast::error_code ec;
        // Errors are ignored: the peer may have disconnected already, and the socket is closed
        // either way.
        stream_.socket().shutdown(tcp::socket::shutdown_both, ec);
        stream_.close();
    }

    beast::tcp_stream stream_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    HttpRequest request_;
    Api& api_;
    const HttpSettings& settings_;
    Registry& registry_;
    std::string address_;
    asio::thread_pool& blocking_;
    bool entered_ = false;
};

}  // namespace

bool readRequestHead(const http::request_parser<http::string_body>& parser, const std::string& peer, HttpRequest& out) {
    const auto& head = parser.get();
    out = HttpRequest{};
    out.method = std::string(head.method_string());
    out.target = std::string(head.target());
    for (const auto& field : head) {
        std::string name(field.name_string());
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        auto [at, fresh] = out.headers.insert_or_assign(name, std::string(field.value()));
        if (!fresh && std::find(out.repeated.begin(), out.repeated.end(), name) == out.repeated.end()) {
            out.repeated.push_back(name);
        }
    }
    if (auto length = parser.content_length()) out.contentLength = static_cast<std::size_t>(*length);
    out.peer = peer;
    return splitTarget(out.target, out.path, out.query);
}

struct HttpServer::Impl {
    Impl(Api& api, HttpSettings s)
        : api(api),
          settings(std::move(s)),
          io(settings.threads),
          blocking(static_cast<std::size_t>(settings.threads)),
          acceptor(io),
          signals(io, SIGINT, SIGTERM) {}

    void accept() {
        acceptor.async_accept(asio::make_strand(io), [this](beast::error_code ec, tcp::socket socket) {
            if (!acceptor.is_open()) return;
            if (ec == asio::error::no_descriptors || ec.value() == ENFILE || ec == asio::error::no_memory ||
                ec == asio::error::no_buffer_space) {
                return backOff();
            }
            backoffMs = 0;
            if (!ec) admit(std::move(socket));
            accept();
        });
    }

    void admit(tcp::socket socket) {
        beast::error_code ec;
        auto peer = socket.remote_endpoint(ec);
        std::string address = ec ? std::string("?") : peer.address().to_string();
        socket.set_option(tcp::no_delay(true), ec);
        auto session = std::make_shared<Session>(std::move(socket), api, settings, registry, address, blocking);
        // The session is made first so that entering and leaving the registry pair up whatever happens.
        if (!session->enter(settings.connectionsPerAddress)) {
            session->refuse();
            return;
        }
        session->readHeader();
    }

    // Out of file descriptors: the pending connection cannot be taken, and asking again at once would spin.
    // The connections idle the longest are let go to make room, and the listener waits a moment.
    void backOff() {
        auto shed = registry.oldestIdle(kShedAtOnce);
        for (auto& s : shed) s->shed();
        // Room is being made: try again as soon as the closes have run. Nothing to let go: wait longer each time.
        backoffMs = shed.empty() ? std::clamp(backoffMs * 2, 10, 1000) : 1;
        retry.expires_after(std::chrono::milliseconds(backoffMs));
        retry.async_wait([this](beast::error_code ec) {
            if (!ec && acceptor.is_open()) accept();
        });
    }

    static constexpr std::size_t kShedAtOnce = 64;

    Api& api;
    HttpSettings settings;
    asio::io_context io;
    asio::thread_pool blocking;  // the handlers that wait on the database
    tcp::acceptor acceptor;
    asio::steady_timer retry{io};
    int backoffMs = 0;
    Registry registry;
    asio::signal_set signals;  // Ctrl-C and SIGTERM end the server the same way as stop()
};

HttpServer::HttpServer(Api& api, HttpSettings settings) : impl_(std::make_unique<Impl>(api, std::move(settings))) {}

// Defined here because unique_ptr needs the complete Impl to destroy it.
HttpServer::~HttpServer() = default;

bool HttpServer::bind(std::string& error) {
    beast::error_code ec;
    auto address = asio::ip::make_address(impl_->settings.host, ec);
    if (ec) {
        error = "not an address: " + impl_->settings.host;
        return false;
    }
    tcp::endpoint endpoint(address, impl_->settings.port);
    auto& a = impl_->acceptor;
    a.open(endpoint.protocol(), ec);
    // Lets a restarted server bind while old connections on the port are still in TIME_WAIT. Each
    // step runs only if the ones before it succeeded, so ec keeps the first failure.
    if (!ec) a.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) a.bind(endpoint, ec);
    if (!ec) a.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
        error = ec.message();
        return false;
    }
    return true;
}

std::uint16_t HttpServer::port() const {
    beast::error_code ec;
    // Asks the socket rather than the settings, so port 0 yields the port actually picked. It
    // returns 0 if the acceptor is not open.
    return impl_->acceptor.local_endpoint(ec).port();
}

void HttpServer::run() {
    impl_->signals.async_wait([this](beast::error_code ec, int) {
        // Cancelling the wait in stop() also calls this handler, with an error, and must not call
        // stop() again.
        if (!ec) stop();
    });
    // Queued before the threads start, since io.run() returns at once when there is no work.
    impl_->accept();
    std::vector<std::thread> threads;
    // Counts from 1 because the calling thread serves too: 4 threads means 3 started here.
    for (int i = 1; i < impl_->settings.threads; ++i) threads.emplace_back([this] { impl_->io.run(); });
    impl_->io.run();
    for (auto& t : threads) t.join();
}

void HttpServer::stop() {
    asio::post(impl_->io, [this] {
        beast::error_code ec;
        impl_->acceptor.close(ec);
        impl_->retry.cancel();
        impl_->signals.cancel(ec);
        impl_->io.stop();
    });
}

}  // namespace server
