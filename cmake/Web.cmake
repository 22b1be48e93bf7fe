# The web app: the same engine and app built with Emscripten for a phone's
# browser (cmake --preset web; scripts/build-web-libs makes the libraries).
#
# A platform is a set of backends: a file src/engine/<part>/web/NAME.cpp
# (or NAMEWeb.cpp, or WebNAME.cpp) takes the place of the desktop's
# src/engine/<part>/**/NAME.cpp (same header, same contract), and every .js
# file in src/engine/<part>/web/ is the browser's side of it, given to emcc
# with --js-library. The app's folders are built as they are.
#
# Output, in ${CMAKE_BINARY_DIR}/web/ (the site root; target web-app):
#   index.html, bookcompanion.js / .wasm / .worker.js / .data (the assets,
#   preloaded), bookcompanion-qr.js / .wasm (the QR decoder's worker, fetched
#   once the first screen is drawn), each with .br and .gz copies beside it for
#   servers that send precompressed files; the manifests, icons and service
#   worker (sw.js) that make it installable.

if(NOT EXISTS "${BC_WEB_PREFIX}/include/SDL2/SDL.h")
  message(FATAL_ERROR "the web libraries are missing in ${BC_WEB_PREFIX}: run scripts/build-web-libs")
endif()

set(BC_WEB_OUT "${CMAKE_BINARY_DIR}/web")
set(BC_ASSETS_DIR "${CMAKE_SOURCE_DIR}/assets")
# Threads: the page is cross-origin isolated (COOP/COEP), so workers share memory.
set(BC_WEB_FLAGS -pthread)
# The app's optimisation, for its code and its link. -Os: against -O2 and -O3 on
# bench/web/run it is the smallest download, and its first screen came no later.
# The benchmark's minimal page keeps its own link flags.
set(BC_WEB_OPT -Os CACHE STRING "the web app's optimisation flag (-Os, -O2, -O3)")
add_compile_options(-Wall -Wextra -Wno-missing-field-initializers ${BC_WEB_OPT} ${BC_WEB_FLAGS})
add_link_options(${BC_WEB_FLAGS})
include_directories(SYSTEM "${BC_WEB_PREFIX}/include" "${BC_WEB_PREFIX}/include/SDL2"
                    "${BC_WEB_PREFIX}/include/pixman-1")
link_directories("${BC_WEB_PREFIX}/lib")

# The engine: the desktop sources less the desktop backends that a web file replaces.
file(GLOB_RECURSE BC_ENGINE_ALL CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/src/engine/*.cpp")
file(GLOB_RECURSE BC_ENGINE_WEB CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/src/engine/*/web/*.cpp")
file(GLOB BC_ENGINE_JS CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/src/engine/*/web/*.js")
# The QR decoder worker's program (below) is a program of its own.
list(FILTER BC_ENGINE_WEB EXCLUDE REGEX "/web/qrworker/")
set(BC_ENGINE_SOURCES ${BC_ENGINE_WEB})
foreach(source IN LISTS BC_ENGINE_ALL)
  if(source MATCHES "/web/" OR source MATCHES "/engine/testing/" OR source MATCHES "/render/headless/")
    continue()
  endif()
  string(REGEX REPLACE "^.*/src/engine/([^/]+)/.*$" "\\1" part "${source}")
  get_filename_component(name "${source}" NAME_WE)
  set(web "${CMAKE_SOURCE_DIR}/src/engine/${part}/web")
  if(EXISTS "${web}/${name}.cpp" OR EXISTS "${web}/${name}Web.cpp" OR EXISTS "${web}/Web${name}.cpp")
    continue()
  endif()
  list(APPEND BC_ENGINE_SOURCES "${source}")
endforeach()

add_library(engine STATIC ${BC_ENGINE_SOURCES})
target_include_directories(engine PUBLIC "${CMAKE_SOURCE_DIR}/src")
target_compile_definitions(engine PUBLIC
  BC_ASSETS_DIR="/assets" BC_CONTENT_DIR="/content" BC_GENERATED_CONTENT_DIR="/content")
target_link_libraries(engine PUBLIC SDL2 spng z turbojpeg pixman-1 unibreak utf8proc)

file(GLOB_RECURSE BC_APP_SOURCES CONFIGURE_DEPENDS
  src/app/*.cpp src/localization/*.cpp src/catalogue/*.cpp src/videos/*.cpp src/screens/*.cpp
  src/qr/*.cpp src/player/*.cpp src/scenes/*.cpp)
add_library(bcapp STATIC ${BC_APP_SOURCES})
target_include_directories(bcapp PUBLIC "${CMAKE_SOURCE_DIR}/src")
target_link_libraries(bcapp PUBLIC engine simdjson)
target_compile_definitions(bcapp PUBLIC BC_VERSION="${PROJECT_VERSION}")

set(BC_WEB_SHELL "${CMAKE_SOURCE_DIR}/src/engine/sys/web/shell")
add_executable(bookcompanion src/main_web.cpp)
set_target_properties(bookcompanion PROPERTIES SUFFIX ".js" RUNTIME_OUTPUT_DIRECTORY "${BC_WEB_OUT}")
set(BC_WEB_LINK
  ${BC_WEB_OPT}
  -sPTHREAD_POOL_SIZE=2
  -sPTHREAD_POOL_DELAY_LOAD=1
  -sALLOW_MEMORY_GROWTH=1
  -sINITIAL_MEMORY=64MB
  -sMAX_WEBGL_VERSION=1
  -sEXIT_RUNTIME=0
  -sENVIRONMENT=web,worker
  -sEXPORTED_RUNTIME_METHODS=ccall
  -sFORCE_FILESYSTEM=1
  "--preload-file=${BC_ASSETS_DIR}@/assets"
  "--pre-js=${BC_WEB_SHELL}/pre.js")
foreach(js IN LISTS BC_ENGINE_JS)
  list(APPEND BC_WEB_LINK "--js-library=${js}")
endforeach()
target_link_options(bookcompanion PRIVATE ${BC_WEB_LINK})
set_property(TARGET bookcompanion APPEND PROPERTY LINK_DEPENDS ${BC_ENGINE_JS} "${BC_WEB_SHELL}/pre.js")
target_link_libraries(bookcompanion PRIVATE bcapp engine)

# The QR decoder's worker (media/web/QrDecoder.cpp hands it the camera's
# pictures): the desktop QrDecoder with the decoding library, a second small
# program that the page fetches once the first screen is drawn, so the
# app's first download holds none of the library.
set(BC_QR_WORKER "${CMAKE_SOURCE_DIR}/src/engine/media/web/qrworker")
add_executable(bookcompanion-qr "${BC_QR_WORKER}/QrDecoderWorker.cpp" src/engine/media/QrDecoder.cpp
  src/engine/media/QrPicture.cpp)
set_target_properties(bookcompanion-qr PROPERTIES SUFFIX ".js" RUNTIME_OUTPUT_DIRECTORY "${BC_WEB_OUT}")
target_include_directories(bookcompanion-qr PRIVATE "${CMAKE_SOURCE_DIR}/src")
# QrDecoder.cpp is written for the desktop's older release of the library,
# whose names this one keeps as deprecated aliases.
target_compile_options(bookcompanion-qr PRIVATE -Wno-deprecated-declarations)
target_link_options(bookcompanion-qr PRIVATE
  -Os
  -sENVIRONMENT=worker
  -sALLOW_MEMORY_GROWTH=1
  -sINITIAL_MEMORY=32MB
  -sEXIT_RUNTIME=0
  -sEXPORTED_FUNCTIONS=_bc_qr_worker_pixels,_bc_qr_worker_decode,_malloc,_free
  "--pre-js=${BC_QR_WORKER}/pre.js")
set_property(TARGET bookcompanion-qr APPEND PROPERTY LINK_DEPENDS "${BC_QR_WORKER}/pre.js")
target_link_libraries(bookcompanion-qr PRIVATE ZXing)

# The site: the page shell beside the program, each file also gzip-compressed.
file(GLOB BC_WEB_SHELL_FILES CONFIGURE_DEPENDS "${BC_WEB_SHELL}/*.html" "${BC_WEB_SHELL}/*.css"
     "${BC_WEB_SHELL}/*.webmanifest" "${BC_WEB_SHELL}/*.png")
set(BC_WEB_SITE_FILES index.html bookcompanion.js bookcompanion.wasm bookcompanion.worker.js bookcompanion.data
    bookcompanion-qr.js bookcompanion-qr.wasm)
add_custom_command(
  OUTPUT "${BC_WEB_OUT}/.site"
  COMMAND ${CMAKE_COMMAND} -E copy ${BC_WEB_SHELL_FILES} "${BC_WEB_OUT}/"
  # The service worker that keeps the app for offline starts, named after this build.
  COMMAND ${CMAKE_COMMAND} -DSITE=${BC_WEB_OUT} -DTEMPLATE=${BC_WEB_SHELL}/sw.js.in
          -P ${CMAKE_SOURCE_DIR}/cmake/WebServiceWorker.cmake
  COMMAND gzip -9 -n -k -f ${BC_WEB_SITE_FILES} sw.js
  COMMAND brotli -q 11 -k -f ${BC_WEB_SITE_FILES} sw.js
  COMMAND ${CMAKE_COMMAND} -E touch "${BC_WEB_OUT}/.site"
  WORKING_DIRECTORY "${BC_WEB_OUT}"
  DEPENDS bookcompanion bookcompanion-qr ${BC_WEB_SHELL_FILES} "${BC_WEB_SHELL}/sw.js.in"
          "${CMAKE_SOURCE_DIR}/cmake/WebServiceWorker.cmake" "${BC_WEB_OUT}/.mp4box"
  COMMENT "the web app's site in ${BC_WEB_OUT}")
add_custom_target(web-app ALL DEPENDS "${BC_WEB_OUT}/.site")

# The first-screen benchmark's baseline (bench/web): a minimal SDL2 page,
# its own site folder beside the app's. Not in the default target (no test
# loads it): bench/web/run builds it, .ci/run keeps it compiling.
set(BC_WEB_MINIMAL_OUT "${CMAKE_BINARY_DIR}/bench-minimal")
add_executable(minimal bench/web/MinimalSdlPage.cpp)
set_target_properties(minimal PROPERTIES SUFFIX ".js" RUNTIME_OUTPUT_DIRECTORY "${BC_WEB_MINIMAL_OUT}")
target_link_options(minimal PRIVATE -O2 -sENVIRONMENT=web,worker)
target_link_libraries(minimal PRIVATE SDL2)
add_custom_command(
  OUTPUT "${BC_WEB_MINIMAL_OUT}/.site"
  COMMAND ${CMAKE_COMMAND} -E copy "${CMAKE_SOURCE_DIR}/bench/web/minimal.html" "${BC_WEB_MINIMAL_OUT}/index.html"
  COMMAND gzip -9 -n -k -f index.html minimal.js minimal.wasm minimal.worker.js
  COMMAND brotli -q 11 -k -f index.html minimal.js minimal.wasm minimal.worker.js
  COMMAND ${CMAKE_COMMAND} -E touch "${BC_WEB_MINIMAL_OUT}/.site"
  WORKING_DIRECTORY "${BC_WEB_MINIMAL_OUT}"
  DEPENDS minimal "${CMAKE_SOURCE_DIR}/bench/web/minimal.html"
  COMMENT "the benchmark's minimal page in ${BC_WEB_MINIMAL_OUT}")
add_custom_target(bench-minimal-page DEPENDS "${BC_WEB_MINIMAL_OUT}/.site")

include("${CMAKE_SOURCE_DIR}/cmake/WebMedia.cmake")
