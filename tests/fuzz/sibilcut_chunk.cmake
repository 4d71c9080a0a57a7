qor_fuzz_target(sibilcut_chunk SOURCES ${CMAKE_SOURCE_DIR}/tests/fuzz/sibilcut_chunk_fuzz.cpp
  LIBS qor_effect_fallbacks fx_sibilcut)
