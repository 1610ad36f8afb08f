# Configures and builds the fuzz project with clang, writes the seeds and runs the fuzzer for a
# bounded time. Called by ctest with SOURCE, BINARY and SECONDS.
execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${BINARY} -G Ninja
                        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "configuring the fuzz target failed")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BINARY} -j 4 RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "building the fuzz target failed")
endif()
file(REMOVE_RECURSE ${BINARY}/corpus)
file(MAKE_DIRECTORY ${BINARY}/corpus)
execute_process(COMMAND ${BINARY}/music_fuzz_seeds ${BINARY}/corpus RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "writing the seeds failed")
endif()
execute_process(COMMAND ${BINARY}/music_fuzz -max_total_time=${SECONDS} -timeout=60 -rss_limit_mb=3072
                        -print_final_stats=1 ${BINARY}/corpus
                WORKING_DIRECTORY ${BINARY}
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the fuzzer found a fault (status ${status}); the input is in ${BINARY}")
endif()
