qor_fuzz_target(mouthform_chunk SOURCES ${CMAKE_SOURCE_DIR}/tests/fuzz/mouthform_chunk_fuzz.cpp
  LIBS fx_mouthform)
