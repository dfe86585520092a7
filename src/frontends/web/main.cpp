// The web game's entry point: reads the page's query options and starts the game in the page.
#include <emscripten.h>

#include <cstdlib>
#include <string>

#include "frontends/web/web_app.h"

// clang-format off
EM_JS(char*, tu_page_query, (), {
    const q = window.location.search || "";
    const size = lengthBytesUTF8(q) + 1;
    const out = _malloc(size);
    stringToUTF8(q, out, size);
    return out;
});
// clang-format on

int main() {
    char* q = tu_page_query();
    std::string query = q ? q : "";
    std::free(q);
    tu::web::startApp(tu::web::PageOptions::fromQuery(query));
    return 0;  // the browser's repaint loop runs the game from here
}
