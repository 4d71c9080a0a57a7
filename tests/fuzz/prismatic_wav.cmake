qor_fuzz_target(prismatic_wav SOURCES ${CMAKE_SOURCE_DIR}/tests/fuzz/prismatic_wav_fuzz.cpp LIBS prismatic_wave)
