qor_fuzz_target(halyard_fromtext SOURCES ${CMAKE_SOURCE_DIR}/tests/fuzz/halyard_fromtext_fuzz.cpp LIBS halyard)
