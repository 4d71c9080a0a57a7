qor_fuzz_target(prismatic_chunk SOURCES ${CMAKE_SOURCE_DIR}/tests/fuzz/prismatic_chunk_fuzz.cpp
  LIBS fx_prismatic)
