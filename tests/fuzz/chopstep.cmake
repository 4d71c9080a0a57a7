qor_fuzz_target(chopstep_chunk SOURCES ${CMAKE_SOURCE_DIR}/tests/fuzz/chopstep_chunk_fuzz.cpp
  LIBS fx_chopstep)
qor_fuzz_target(chopstep_pattern_file SOURCES ${CMAKE_SOURCE_DIR}/tests/fuzz/chopstep_pattern_file_fuzz.cpp
  LIBS fx_chopstep)
