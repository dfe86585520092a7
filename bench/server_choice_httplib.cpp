// HTTP library choice: the smallest cpp-httplib server answering a fixed JSON board, for wrk.
#include <httplib.h>

#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    int port = argc > 1 ? std::atoi(argv[1]) : 18081;
    unsigned threads = argc > 2 ? static_cast<unsigned>(std::atoi(argv[2])) : 8;
    std::string body = R"({"board":"alltime","entries":[{"rank":1,"name":"a","score":1234}]})";
    httplib::Server server;
    server.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    server.Get("/api/board",
               [&](const httplib::Request&, httplib::Response& res) { res.set_content(body, "application/json"); });
    return server.listen("127.0.0.1", port) ? 0 : 1;
}
