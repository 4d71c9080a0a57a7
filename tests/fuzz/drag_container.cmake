qor_fuzz_target(drag_container SOURCES ${CMAKE_SOURCE_DIR}/tests/fuzz/drag_container_fuzz.cpp
  LIBS velum)
