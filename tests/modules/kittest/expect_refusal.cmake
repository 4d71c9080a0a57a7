# Runs PROGRAM ARGUMENT and passes when it fails with MESSAGE in what it prints.
execute_process(COMMAND ${PROGRAM} ${ARGUMENT} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
string(FIND "${out}${err}" "${MESSAGE}" at)
if(result EQUAL 0 OR at LESS 0)
  message(FATAL_ERROR "expected a failure saying \"${MESSAGE}\"; exit ${result}, said: ${out}${err}")
endif()
