qor_fuzz_target(hallspace_chunk SOURCES ${CMAKE_SOURCE_DIR}/tests/fuzz/hallspace_chunk_fuzz.cpp
  LIBS qor_effect_fallbacks fx_hallspace)
