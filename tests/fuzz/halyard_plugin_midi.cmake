qor_fuzz_target(halyard_plugin_midi SOURCES ${CMAKE_SOURCE_DIR}/tests/fuzz/halyard_plugin_midi_fuzz.cpp LIBS halyard)
