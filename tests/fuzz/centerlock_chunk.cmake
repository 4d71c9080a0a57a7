qor_fuzz_target(centerlock_chunk SOURCES ${CMAKE_SOURCE_DIR}/tests/fuzz/centerlock_chunk_fuzz.cpp
  LIBS fx_centerlock)
