# The browser build's setup (emcmake, `./tierup web`): dependencies for WebAssembly and the options in force.
#
# Included from the top-level CMakeLists.txt before anything is found or defined. Box2D is Debian's own
# source built with emcmake by the launcher and installed under TIERUP_WEB_BOX2D; the JSON library is
# header-only and its headers are copied into the build tree, so that no host include directory (glibc's
# /usr/include) is ever on the compiler's path. There is no SQLite: the browser keeps preferences in
# localStorage (src/frontends/web/local_storage_store.cpp).

set(TIERUP_WEB_BOX2D "" CACHE PATH "Install prefix of Box2D built for WebAssembly (lib/cmake/box2d inside)")
if(NOT TIERUP_WEB_BOX2D)
    message(FATAL_ERROR "tierup: the browser build needs -DTIERUP_WEB_BOX2D=PREFIX (./tierup web builds it)")
endif()
find_package(box2d REQUIRED CONFIG PATHS ${TIERUP_WEB_BOX2D} NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)

find_path(TIERUP_HOST_JSON_INCLUDE nlohmann/json.hpp
    PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT TIERUP_HOST_JSON_INCLUDE)
    message(FATAL_ERROR "tierup: nlohmann/json.hpp not found (nlohmann-json3-dev)")
endif()
set(web_json_include ${CMAKE_BINARY_DIR}/web-include)
file(COPY ${TIERUP_HOST_JSON_INCLUDE}/nlohmann DESTINATION ${web_json_include})
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_include_directories(nlohmann_json::nlohmann_json INTERFACE ${web_json_include})
# Without exceptions a JSON error aborts; our code parses with allow_exceptions = false and dumps with a
# replacing error handler, so none is raised on bad data.
target_compile_definitions(nlohmann_json::nlohmann_json INTERFACE JSON_NOEXCEPTION)

# Only the libraries and the web front end are built; tests, benchmarks and the desktop need the host.
set(TIERUP_BUILD_TESTS OFF)
set(TIERUP_BUILD_BENCH OFF)
set(TIERUP_BUILD_DESKTOP OFF)
set(TIERUP_BUILD_FUZZ OFF)

# No exceptions in the browser: smaller code, and a throw would abort anyway. Optimised for size: a phone
# downloads and compiles every byte before the first frame, and the game's step is far from the frame's time.
add_compile_options(-fno-exceptions -Os)
# libc++ 13 has only <experimental/coroutine> (platform/coro.h picks it); clang 14 warns that LLVM 15
# drops it.
add_compile_options(-Wno-deprecated-experimental-coroutine)
