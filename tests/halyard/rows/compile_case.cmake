# Compiles row_cases.inc with ROW_CASE=CASE; passes when the compiler accepts
# it exactly when EXPECT is "accepted".
execute_process(COMMAND ${COMPILER} -std=c++20 -fsyntax-only -Werror -x c++ -I${ROOT}
                  -DROW_CASE=${CASE} ${CMAKE_CURRENT_LIST_DIR}/row_cases.inc
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(EXPECT STREQUAL "accepted" AND NOT result EQUAL 0)
  message(FATAL_ERROR "case ${CASE} should compile: ${out}${err}")
elseif(NOT EXPECT STREQUAL "accepted" AND result EQUAL 0)
  message(FATAL_ERROR "case ${CASE} compiled")
endif()
