qor_fuzz_target(registry_hive SOURCES ${CMAKE_SOURCE_DIR}/tests/fuzz/registry_hive_fuzz.cpp LIBS platform_win32)
