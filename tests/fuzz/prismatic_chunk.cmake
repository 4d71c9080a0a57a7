qor_fuzz_target(prismatic_chunk SOURCES ${CMAKE_SOURCE_DIR}/tests/fuzz/prismatic_chunk_fuzz.cpp
  LIBS qor_effect_fallbacks fx_prismatic)
