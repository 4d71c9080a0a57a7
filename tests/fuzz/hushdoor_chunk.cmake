qor_fuzz_target(hushdoor_chunk SOURCES ${CMAKE_SOURCE_DIR}/tests/fuzz/hushdoor_chunk_fuzz.cpp
  LIBS fx_hushdoor)
