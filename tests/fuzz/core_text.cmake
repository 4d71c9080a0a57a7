qor_fuzz_target(core_text SOURCES ${CMAKE_SOURCE_DIR}/tests/fuzz/core_text_fuzz.cpp LIBS core)
qor_fuzz_target(core_strings SOURCES ${CMAKE_SOURCE_DIR}/tests/fuzz/core_strings_fuzz.cpp LIBS core)
