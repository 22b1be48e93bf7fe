# The web video player's page side: mp4box.js (npm, pinned by the lock file
# in src/engine/media/web/mp4box) is installed into the build tree and its ES
# module chunks (dist/*.mjs, which import each other) copied beside the program.

set(BC_WEB_MEDIA_NPM "${CMAKE_SOURCE_DIR}/src/engine/media/web/mp4box")
set(BC_WEB_MEDIA_MODULES "${CMAKE_BINARY_DIR}/npm-media")
add_custom_command(
  OUTPUT "${BC_WEB_OUT}/.mp4box"
  COMMAND ${CMAKE_COMMAND} -E make_directory "${BC_WEB_MEDIA_MODULES}"
  COMMAND ${CMAKE_COMMAND} -E copy "${BC_WEB_MEDIA_NPM}/package.json" "${BC_WEB_MEDIA_NPM}/package-lock.json"
          "${BC_WEB_MEDIA_MODULES}/"
  COMMAND npm ci --prefix "${BC_WEB_MEDIA_MODULES}" --no-audit --no-fund --loglevel=error
  COMMAND sh -c "cp \"${BC_WEB_MEDIA_MODULES}\"/node_modules/mp4box/dist/*.mjs \"${BC_WEB_OUT}/\""
  COMMAND ${CMAKE_COMMAND} -E touch "${BC_WEB_OUT}/.mp4box"
  DEPENDS "${BC_WEB_MEDIA_NPM}/package.json" "${BC_WEB_MEDIA_NPM}/package-lock.json"
  COMMENT "mp4box.js for the web video player")
add_custom_target(web-media-modules ALL DEPENDS "${BC_WEB_OUT}/.mp4box")
add_dependencies(web-app web-media-modules)
