qor_fuzz_target(aax_chunk SOURCES ${CMAKE_SOURCE_DIR}/tests/fuzz/aax_chunk_fuzz.cpp LIBS aax_testfx aax_host)
