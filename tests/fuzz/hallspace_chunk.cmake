qor_fuzz_target(hallspace_chunk SOURCES ${CMAKE_SOURCE_DIR}/tests/fuzz/hallspace_chunk_fuzz.cpp
  LIBS fx_hallspace)
