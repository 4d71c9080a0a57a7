qor_fuzz_target(oriel_reply SOURCES ${CMAKE_SOURCE_DIR}/tests/fuzz/oriel_reply_fuzz.cpp LIBS oriel)
qor_fuzz_target(oriel_cache SOURCES ${CMAKE_SOURCE_DIR}/tests/fuzz/oriel_cache_fuzz.cpp LIBS oriel)
qor_fuzz_target(oriel_connection SOURCES ${CMAKE_SOURCE_DIR}/tests/fuzz/oriel_connection_fuzz.cpp LIBS oriel)
qor_fuzz_target(oriel_names SOURCES ${CMAKE_SOURCE_DIR}/tests/fuzz/oriel_names_fuzz.cpp LIBS oriel)
