qor_fuzz_target(node_eq_block SOURCES ${CMAKE_SOURCE_DIR}/tests/fuzz/node_eq_block_fuzz.cpp LIBS fx_prismatic)
