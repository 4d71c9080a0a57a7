# Runs the pack tool on a missing file: it must exit 1 and leave no output.
file(REMOVE ${OUT})
execute_process(COMMAND ${TOOL} --c-source ${OUT} entry=${IN} RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 1)
  message(FATAL_ERROR "pack tool answered ${rc} for a missing file: ${err}")
endif()
if(EXISTS ${OUT})
  message(FATAL_ERROR "pack tool left ${OUT} behind")
endif()
