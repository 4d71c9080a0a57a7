qor_fuzz_target(halyard_ppch SOURCES ${CMAKE_SOURCE_DIR}/tests/fuzz/halyard_ppch_fuzz.cpp LIBS halyard)
