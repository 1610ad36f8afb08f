# Runs the song builder again and compares its output with the module the build embedded.
execute_process(COMMAND ${BUILDER} ${OUT} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "songbuild failed: ${status}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${EXPECTED} ${OUT} RESULT_VARIABLE differ)
if(NOT differ EQUAL 0)
  message(FATAL_ERROR "songbuild wrote different bytes on a second run")
endif()
