qor_fuzz_target(vst3_state SOURCES ${CMAKE_SOURCE_DIR}/tests/fuzz/vst3_state_fuzz.cpp LIBS vst3_testfx vst3_test_host)
