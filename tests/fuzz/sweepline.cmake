qor_fuzz_target(sweepline_chunk SOURCES ${CMAKE_SOURCE_DIR}/tests/fuzz/sweepline_chunk_fuzz.cpp
  LIBS fx_sweepline)
qor_fuzz_target(sweepline_handler_state SOURCES ${CMAKE_SOURCE_DIR}/tests/fuzz/sweepline_handler_state_fuzz.cpp
  LIBS fx_sweepline)
