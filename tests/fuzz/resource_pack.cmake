qor_fuzz_target(resource_pack SOURCES ${CMAKE_SOURCE_DIR}/tests/fuzz/resource_pack_fuzz.cpp LIBS halyard)
