qor_fuzz_target(vst3_process SOURCES ${CMAKE_SOURCE_DIR}/tests/fuzz/vst3_process_fuzz.cpp
  LIBS vst3_testfx vst3_test_host)
