qor_fuzz_target(blurwarp_chunk SOURCES ${CMAKE_SOURCE_DIR}/tests/fuzz/blurwarp_chunk_fuzz.cpp
  ${CMAKE_SOURCE_DIR}/tests/effects/glaciate/effect_fallbacks.cpp LIBS fx_blurwarp)
