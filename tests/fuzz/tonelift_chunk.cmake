qor_fuzz_target(tonelift_chunk SOURCES ${CMAKE_SOURCE_DIR}/tests/fuzz/tonelift_chunk_fuzz.cpp
  LIBS fx_tonelift)
