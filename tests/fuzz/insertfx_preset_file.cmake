qor_fuzz_target(insertfx_preset_file SOURCES ${CMAKE_SOURCE_DIR}/tests/fuzz/insertfx_preset_file_fuzz.cpp LIBS insertfx)
