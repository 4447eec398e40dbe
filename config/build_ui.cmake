# Runs the UI build: cmake -DNPM=... -DUI_DIR=... -DOUT_DIR=... -DSTAMP=... -P build_ui.cmake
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
foreach(page index.html start/index.html)
  if(NOT EXISTS ${OUT_DIR}/${page})
    message(FATAL_ERROR "The UI build left no ${page} in ${OUT_DIR}")
  endif()
endforeach()
file(TOUCH ${STAMP})
