# Writes the web app's service worker (sw.js) into its site folder from the
# template: the list of the app's files and a version that is a hash of
# their contents, so each build has its own cache and a changed build is a
# changed worker.
#   cmake -DSITE=build/web/web -DTEMPLATE=src/engine/sys/web/shell/sw.js.in -P cmake/WebServiceWorker.cmake
if(NOT SITE OR NOT TEMPLATE)
  message(FATAL_ERROR "WebServiceWorker.cmake needs -DSITE=folder -DTEMPLATE=sw.js.in")
endif()
set(files index.html bookcompanion.js bookcompanion.wasm bookcompanion.worker.js bookcompanion.data
    bookcompanion-qr.js bookcompanion-qr.wasm)
file(GLOB extra RELATIVE "${SITE}" "${SITE}/*.webmanifest" "${SITE}/icon-*.png" "${SITE}/*.mjs")
list(SORT extra)
list(APPEND files ${extra})
set(digests "")
set(list "")
foreach(f IN LISTS files)
  if(NOT EXISTS "${SITE}/${f}")
    message(FATAL_ERROR "the web app's file ${SITE}/${f} is missing")
  endif()
  file(SHA256 "${SITE}/${f}" digest)
  string(APPEND digests "${f} ${digest}\n")
  if(list)
    string(APPEND list ", ")
  endif()
  string(APPEND list "'${f}'")
endforeach()
string(SHA256 version "${digests}")
string(SUBSTRING "${version}" 0 16 BC_WEB_VERSION)
set(BC_WEB_FILES "${list}")
configure_file("${TEMPLATE}" "${SITE}/sw.js" @ONLY)
