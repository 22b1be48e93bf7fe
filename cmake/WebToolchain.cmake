# The web build's toolchain: Debian's Emscripten, with the libraries that
# scripts/build-web-libs made from Debian source packages as the only place
# to find libraries and headers. `cmake --preset web` uses it.
include(/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)

if(NOT BC_WEB_PREFIX)
  if(DEFINED ENV{BC_WEB_LIBS})
    set(BC_WEB_PREFIX "$ENV{BC_WEB_LIBS}/prefix")
  elseif(DEFINED ENV{XDG_CACHE_HOME})
    set(BC_WEB_PREFIX "$ENV{XDG_CACHE_HOME}/bookcompanion/web/prefix")
  else()
    set(BC_WEB_PREFIX "$ENV{HOME}/.cache/bookcompanion/web/prefix")
  endif()
endif()
set(BC_WEB_PREFIX "${BC_WEB_PREFIX}" CACHE PATH "the web libraries (scripts/build-web-libs --print-prefix)")
list(APPEND CMAKE_FIND_ROOT_PATH "${BC_WEB_PREFIX}")
list(APPEND CMAKE_PREFIX_PATH "${BC_WEB_PREFIX}")
