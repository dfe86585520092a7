// HTTP library choice: the smallest Boost.Beast server (asynchronous, one io_context over N threads)
// answering the same fixed JSON board, for wrk.
#include <utility>  // boost 1.74 asio uses std::exchange without including it

#include <boost/asio.hpp>
#include <boost/beast.hpp>

#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

// Answers each HTTP request with the same JSON body, whatever its path or method. accept hands
// each new socket to a Session, which alternates one read and one write until an error or a
// request that does not keep the connection alive. The pending handler holds the only lasting
// reference to the Session, so it is freed once no new operation is started.
static const std::string kBody = R"({"board":"alltime","entries":[{"rank":1,"name":"a","score":1234}]})";

class Session : public std::enable_shared_from_this<Session> {
public:
    explicit Session(tcp::socket socket) : stream_(std::move(socket)) {}
    void read() {
        // Clears the previous request's fields and body before the next parse; buffer_ is kept, as
        // it may already hold bytes of the next request.
        request_ = {};
        http::async_read(stream_, buffer_, request_,
                         [self = shared_from_this()](beast::error_code ec, std::size_t) { self->onRead(ec); });
    }

private:
    void onRead(beast::error_code ec) {
        if (ec) return;
        auto res = std::make_shared<http::response<http::string_body>>(http::status::ok, request_.version());
        res->set(http::field::content_type, "application/json");
        res->keep_alive(request_.keep_alive());
        res->body() = kBody;
        res->prepare_payload();
        // async_write only refers to the response, so the handler captures res to keep it alive
        // until the write ends.
        http::async_write(stream_, *res, [self = shared_from_this(), res](beast::error_code ec, std::size_t) {
            if (!ec && res->keep_alive()) self->read();
        });
    }
    beast::tcp_stream stream_;
    beast::flat_buffer buffer_;
    http::request<http::string_body> request_;
};

static void accept(tcp::acceptor& acceptor) {
    acceptor.async_accept([&acceptor](beast::error_code ec, tcp::socket socket) {
        if (!ec) std::make_shared<Session>(std::move(socket))->read();
        accept(acceptor);
    });
}

int main(int argc, char** argv) {
    unsigned short port = static_cast<unsigned short>(argc > 1 ? std::atoi(argv[1]) : 18082);
    int threads = argc > 2 ? std::atoi(argv[2]) : 8;
    asio::io_context io(threads);
    tcp::acceptor acceptor(io, {asio::ip::make_address("127.0.0.1"), port});
    accept(acceptor);
    std::vector<std::thread> pool;
    // Starts at 1 because the main thread also runs the context: 8 threads means 7 here plus main.
    for (int i = 1; i < threads; ++i) pool.emplace_back([&io] { io.run(); });
    io.run();
    for (auto& t : pool) t.join();
}
