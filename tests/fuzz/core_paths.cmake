qor_fuzz_target(core_paths SOURCES ${CMAKE_SOURCE_DIR}/tests/fuzz/core_paths_fuzz.cpp LIBS core)
