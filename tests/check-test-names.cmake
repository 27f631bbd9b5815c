# Fails when a test's name does not read as words: a value-parametrized case without a name of its
# own is listed by its number ("/3") or with its parameter's raw bytes ("# GetParam() = ...").
execute_process(COMMAND ${CTEST} -N
                WORKING_DIRECTORY ${BUILD_DIR}
                OUTPUT_VARIABLE listing
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "ctest -N failed in ${BUILD_DIR}")
endif()
string(REGEX MATCHALL "[^\n]*(/[0-9]+\n|GetParam\\(\\) =)[^\n]*" unnamed "${listing}\n")
if(unnamed)
  list(JOIN unnamed "\n" unnamed)
  message(FATAL_ERROR "test cases without a name of their own:\n${unnamed}")
endif()
