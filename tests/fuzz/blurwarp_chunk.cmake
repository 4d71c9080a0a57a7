qor_fuzz_target(blurwarp_chunk SOURCES ${CMAKE_SOURCE_DIR}/tests/fuzz/blurwarp_chunk_fuzz.cpp
  LIBS fx_blurwarp)
