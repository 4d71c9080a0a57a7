qor_fuzz_target(mouthform_chunk SOURCES ${CMAKE_SOURCE_DIR}/tests/fuzz/mouthform_chunk_fuzz.cpp
  LIBS qor_effect_fallbacks fx_mouthform)
