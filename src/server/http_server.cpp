// The HTTP/1.1 listener on Boost.Beast: deadlines per phase, body caps before the body, keep-alive.
#include "server/http_server.h"

#include "server/request_head.h"

#include <utility>  // boost 1.74's asio uses std::exchange without including it

#include <boost/asio.hpp>
#include <boost/beast.hpp>
#include <limits>
#include <optional>
#include <thread>
#include <vector>

namespace server {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

// Serves HTTP by passing each connection through a chain of asynchronous steps. Impl::accept gives
// each new socket a Session, which reads the headers, offers them to the API for an early answer,
// reads the body, calls the API and writes the reply, then returns to readHeader or closes. Each
// pending operation holds a shared_ptr to its Session, so the Session lives as long as a step is
// outstanding. HttpServer must be bound before run, which shares one io_context among its threads
// until stop.
class Session : public std::enable_shared_from_this<Session> {
public:
    Session(tcp::socket socket, Api& api, const HttpSettings& settings)
        : stream_(std::move(socket)), api_(api), settings_(settings) {}

    void readHeader() {
        // A parser handles one message, so each request gets a new one. buffer_ is kept, since it
        // may already hold the start of the next request.
        parser_.emplace();
        parser_->header_limit(static_cast<std::uint32_t>(settings_.headerLimit));
        parser_->body_limit(std::numeric_limits<std::uint64_t>::max());  // the API caps it once it knows the route
        stream_.expires_after(std::chrono::seconds(settings_.headerSeconds));
        http::async_read_header(stream_, buffer_, *parser_,
                                [self = shared_from_this()](beast::error_code ec, std::size_t) { self->onHeader(ec); });
    }

private:
    void onHeader(beast::error_code ec) {
        if (ec) return close();  // the client left, sent garbage or headers too large, or took too long
        // The connection closes after this answer. request_.method is already filled in when the
        // target proves malformed, so reply can still treat HEAD correctly.
        if (!readRequestHead()) return reply(HttpResponse::error(400, "malformed request target"), false);
        if (auto early = api_.beforeBody(request_)) {
            // The connection is kept only when no body is outstanding; unread body bytes would
            // otherwise be taken for the next request.
            return reply(std::move(*early), parser_->is_done() && !early->close);
        }
        // The route is known now, so its own cap replaces the unlimited one before any further
        // body is read.
        parser_->body_limit(api_.bodyLimit(request_));
        // A request without a body is complete after its headers, so there is nothing to wait for.
        if (parser_->is_done()) return process();
        // Starts a new deadline for the body, so time spent on the headers is not taken from it.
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
        // Runs on the io thread, so this thread serves no other connection until the API returns.
        HttpResponse response = api_.handle(request_);
        // Both sides have a say: the client through its version and Connection header, the API
        // through close.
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
};

}  // namespace

bool readRequestHead(const http::request_parser<http::string_body>& parser, const std::string& peer,
                     HttpRequest& out) {
    const auto& head = parser.get();
    // The same object serves each request on a connection, so it is reset to keep old headers,
    // query or body out of the next one.
    out = HttpRequest{};
    out.method = std::string(head.method_string());
    out.target = std::string(head.target());
    for (const auto& field : head) {
        std::string name(field.name_string());
        // The cast to unsigned char is needed because tolower is undefined for negative values.
        // Lower case is what HttpRequest::header looks up.
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // A repeated header keeps its last value.
        out.headers[name] = std::string(field.value());
    }
    // Stays empty when no Content-Length was sent, as with a chunked body.
    if (auto length = parser.content_length()) out.contentLength = static_cast<std::size_t>(*length);
    out.peer = peer;
    return splitTarget(out.target, out.path, out.query);
}

// Member order matters here. settings is initialised before io, which needs the thread count, and
// outlives it, because handlers destroyed with io may hold Sessions that refer to settings.
// acceptor and signals use io, so they come after it.
struct HttpServer::Impl {
    Impl(Api& api, HttpSettings s)
        : api(api), settings(std::move(s)), io(settings.threads), acceptor(io), signals(io, SIGINT, SIGTERM) {}

    void accept() {
        // Each connection gets its own strand, so a Session's handlers never overlap and its
        // members need no lock, although several threads run io.
        acceptor.async_accept(asio::make_strand(io), [this](beast::error_code ec, tcp::socket socket) {
            // stop() closes the acceptor, which ends the accept loop here.
            if (!acceptor.is_open()) return;
            if (!ec) {
                // Turns off Nagle's delay, so small answers go out at once.
                socket.set_option(tcp::no_delay(true), ec);
                std::make_shared<Session>(std::move(socket), api, settings)->readHeader();
            }
            accept();
        });
    }

    Api& api;
    HttpSettings settings;
    asio::io_context io;
    tcp::acceptor acceptor;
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
    // Posted so that the work runs on an io thread, whichever thread calls stop(). io.stop() then
    // makes each run() return without finishing the open exchanges.
    asio::post(impl_->io, [this] {
        beast::error_code ec;
        impl_->acceptor.close(ec);
        impl_->signals.cancel(ec);
        impl_->io.stop();
    });
}

}  // namespace server
