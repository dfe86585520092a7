// Turning a parsed HTTP head (Boost.Beast) into the server's own request: shared by the listener and the
// request-parsing fuzz target, so that both see exactly what the API sees.
#pragma once

#include <utility>  // boost 1.74's asio uses std::exchange without including it

#include <boost/beast/http.hpp>

#include "server/http.h"

namespace server {

/// Fills `out` from the parser's head; false when the target's encoding is broken.
bool readRequestHead(const boost::beast::http::request_parser<boost::beast::http::string_body>& parser,
                     const std::string& peer, HttpRequest& out);

}  // namespace server
