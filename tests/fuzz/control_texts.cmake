qor_fuzz_target(control_texts SOURCES ${CMAKE_SOURCE_DIR}/tests/fuzz/control_texts_fuzz.cpp
  LIBS velum)
