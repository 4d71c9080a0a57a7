qor_fuzz_target(envelope_view SOURCES ${CMAKE_SOURCE_DIR}/tests/fuzz/envelope_view_fuzz.cpp LIBS velum dsp)
