qor_fuzz_target(vst2_wav SOURCES ${CMAKE_SOURCE_DIR}/tests/fuzz/vst2_wav_fuzz.cpp LIBS vst2_host)
