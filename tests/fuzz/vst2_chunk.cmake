qor_fuzz_target(vst2_chunk SOURCES ${CMAKE_SOURCE_DIR}/tests/fuzz/vst2_chunk_fuzz.cpp
  ${CMAKE_SOURCE_DIR}/tests/halyard/vst2/vst2_test_effect.cpp LIBS halyard_vst2_binding velum vst2_host)
