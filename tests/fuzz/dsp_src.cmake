qor_fuzz_target(dsp_src SOURCES ${CMAKE_SOURCE_DIR}/tests/fuzz/dsp_src_fuzz.cpp LIBS dsp)
