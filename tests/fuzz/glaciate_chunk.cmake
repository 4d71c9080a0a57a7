qor_fuzz_target(glaciate_chunk SOURCES ${CMAKE_SOURCE_DIR}/tests/fuzz/glaciate_chunk_fuzz.cpp
  LIBS fx_glaciate)
