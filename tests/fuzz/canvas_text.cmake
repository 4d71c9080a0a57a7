qor_fuzz_target(canvas_text SOURCES ${CMAKE_SOURCE_DIR}/tests/fuzz/canvas_text_fuzz.cpp
  LIBS velum_canvas)
