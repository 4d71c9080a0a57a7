qor_fuzz_target(tonelift_chunk SOURCES ${CMAKE_SOURCE_DIR}/tests/fuzz/tonelift_chunk_fuzz.cpp
  LIBS qor_effect_fallbacks fx_tonelift)
