qor_fuzz_target(text_entry SOURCES ${CMAKE_SOURCE_DIR}/tests/fuzz/text_entry_fuzz.cpp LIBS velum)
