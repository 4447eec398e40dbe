# Runs the UI build: cmake -DNPM=... -DUI_DIR=... -DOUT_DIR=... -DSTAMP=...
#   -DPYTHON=... -DSPLASH_GENERATOR=... -P build_ui.cmake
# The splash page's two other files are made here too: the animation player
# copied from the pinned npm package, the animation data from our generator.
# Fails loudly when the UI's packages are not installed or the build leaves
# no store page, so a program is never packed without its pages.
if(NOT EXISTS ${UI_DIR}/node_modules/.package-lock.json)
  message(FATAL_ERROR "The UI packages are not installed (${UI_DIR}/node_modules); run tools/bootstrap.sh")
endif()
execute_process(
  COMMAND ${NPM} run build --silent -- --outDir ${OUT_DIR} --emptyOutDir
  WORKING_DIRECTORY ${UI_DIR}
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "The UI build (npm run build in ${UI_DIR}) failed: ${result}")
endif()
set(player ${UI_DIR}/node_modules/lottie-web/build/player/lottie.min.js)
if(NOT EXISTS ${player})
  message(FATAL_ERROR "The animation player is missing (${player}); run tools/bootstrap.sh")
endif()
file(COPY_FILE ${player} ${OUT_DIR}/start/lottie.min.js)
execute_process(
  COMMAND ${PYTHON} ${SPLASH_GENERATOR} --logo ${UI_DIR}/public/logo.svg --output ${OUT_DIR}/start/lottie.json
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "The splash animation generator failed: ${result}")
endif()
foreach(page index.html start/index.html start/lottie.min.js start/lottie.json)
  if(NOT EXISTS ${OUT_DIR}/${page})
    message(FATAL_ERROR "The UI build left no ${page} in ${OUT_DIR}")
  endif()
endforeach()
file(TOUCH ${STAMP})
