qor_fuzz_target(core_zip SOURCES ${CMAKE_SOURCE_DIR}/tests/fuzz/core_zip_fuzz.cpp LIBS core)
