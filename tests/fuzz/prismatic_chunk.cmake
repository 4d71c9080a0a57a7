qor_fuzz_target(prismatic_chunk SOURCES ${CMAKE_SOURCE_DIR}/tests/fuzz/prismatic_chunk_fuzz.cpp
  ${CMAKE_SOURCE_DIR}/tests/effects/glaciate/effect_fallbacks.cpp LIBS fx_prismatic)
