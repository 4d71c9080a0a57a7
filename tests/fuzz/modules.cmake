qor_fuzz_target(elf_symbols SOURCES ${CMAKE_SOURCE_DIR}/tests/fuzz/elf_symbols_fuzz.cpp
  ${CMAKE_SOURCE_DIR}/tests/modules/elf_symbols.cpp)
