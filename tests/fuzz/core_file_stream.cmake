qor_fuzz_target(core_file_stream SOURCES ${CMAKE_SOURCE_DIR}/tests/fuzz/core_file_stream_fuzz.cpp LIBS core)
