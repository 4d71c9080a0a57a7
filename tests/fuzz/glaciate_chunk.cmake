qor_fuzz_target(glaciate_chunk SOURCES ${CMAKE_SOURCE_DIR}/tests/fuzz/glaciate_chunk_fuzz.cpp
  LIBS qor_effect_fallbacks fx_glaciate)
