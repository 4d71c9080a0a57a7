qor_fuzz_target(png_bitmap SOURCES ${CMAKE_SOURCE_DIR}/tests/fuzz/velum_png_bitmap_fuzz.cpp LIBS velum)
qor_fuzz_target(png_segments SOURCES ${CMAKE_SOURCE_DIR}/tests/fuzz/velum_png_segments_fuzz.cpp LIBS velum_canvas)
