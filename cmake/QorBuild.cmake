# Build helpers shared by every folder of the tree.

# Flags for everything: warnings, exact floating point, no fast-math.
add_compile_options(-Wall -Wextra -ffp-contract=off -fno-fast-math -fno-finite-math-only
  $<$<COMPILE_LANGUAGE:CXX>:-fno-strict-aliasing>)
# GCC 12's mod/ref analysis has wrongly dropped stores through references to
# by-value complex arguments here; keep it off.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options(-fno-ipa-modref)
endif()
if(CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64")
  add_compile_options(-msse2 -mfpmath=sse)
endif()
set(CMAKE_CXX_FLAGS_RELEASE "-O2 -DNDEBUG" CACHE STRING "" FORCE)
set(CMAKE_C_FLAGS_RELEASE "-O2 -DNDEBUG" CACHE STRING "" FORCE)
set(CMAKE_CXX_FLAGS_RELWITHDEBINFO "-O2 -g" CACHE STRING "" FORCE)

# Sanitized builds keep line tables only: enough for every report's stack, and
# a fraction of the disk full debug information takes over the whole tree.
if(QOR_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer -g1)
  add_link_options(-fsanitize=thread)
elseif(QOR_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer -g1)
  add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=all)
endif()
if(QOR_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "QOR_FUZZ needs clang (CXX=clang++)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -g1)
  add_link_options(-fsanitize=address,undefined)
endif()

# Shared objects resolve every symbol when they are linked. clang links its
# sanitizer runtimes into executables only: there a shared object leaves those
# symbols to the program that loads it.
if((QOR_FUZZ OR QOR_SANITIZE) AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  set(QOR_NO_UNDEFINED "")
else()
  set(QOR_NO_UNDEFINED -Wl,-z,defs)
endif()

# Every source includes by path from the tree's root ("CORE/CoreString.h").
include_directories(${CMAKE_SOURCE_DIR})

# qor_library(<target> [SOURCES ...] [DEPS ...] [PRIVATE_DEPS ...])
# One static library per folder; without SOURCES it takes every *.cpp and *.c
# of the calling folder (not of its sub-folders, which are libraries of their own).
function(qor_library target)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  if(NOT ARG_SOURCES)
    file(GLOB ARG_SOURCES CONFIGURE_DEPENDS
      ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  endif()
  if(NOT ARG_SOURCES)
    # Headers only so far: an interface library that still carries its dependencies.
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${ARG_DEPS} ${ARG_PRIVATE_DEPS})
    return()
  endif()
  add_library(${target} STATIC ${ARG_SOURCES})
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
  if(ARG_DEPS)
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  endif()
  if(ARG_PRIVATE_DEPS)
    target_link_libraries(${target} PRIVATE ${ARG_PRIVATE_DEPS})
  endif()
  set_target_properties(${target} PROPERTIES CXX_VISIBILITY_PRESET hidden
    C_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
endfunction()

# The entry points a module may export, and nothing else.
set(QOR_MODULE_EXPORTS VSTPluginMain main MAIN GetPluginFactory InitDll ExitDll
  ModuleEntry ModuleExit
  ACFRegisterPlugin ACFRegisterComponent ACFGetClassFactory ACFCanUnloadNow
  ACFStartup ACFShutdown ACFGetSDKVersion
  CACHE INTERNAL "")

# qor_module(<target> NAME <deliverable> [SOURCES ...] [LIBS ...] [ENTRY_LIBS ...])
# Makes the deliverable "<NAME>.so" in <build>/modules and the same file (a hard
# link) laid out as a Linux VST3 bundle in <build>/modules/vst3. ENTRY_LIBS are linked whole so
# that their entry points reach the module; LIBS only as needed.
function(qor_module target)
  cmake_parse_arguments(ARG "" "NAME;OUTPUT_DIR" "SOURCES;LIBS;ENTRY_LIBS" ${ARGN})
  # Modules made under tests/ are fixtures: they stay in their own build folder
  # and are not deliverables.
  string(FIND "${CMAKE_CURRENT_SOURCE_DIR}/" "${CMAKE_SOURCE_DIR}/tests/" under_tests)
  if(NOT ARG_OUTPUT_DIR)
    if(under_tests EQUAL 0)
      set(ARG_OUTPUT_DIR ${CMAKE_CURRENT_BINARY_DIR}/modules)
    else()
      set(ARG_OUTPUT_DIR ${CMAKE_BINARY_DIR}/modules)
    endif()
  endif()
  set(vs ${CMAKE_CURRENT_BINARY_DIR}/${target}.map)
  list(JOIN QOR_MODULE_EXPORTS "; " exported)
  file(WRITE ${vs} "{\n  global: ${exported};\n  local: *;\n};\n")
  add_library(${target} SHARED ${ARG_SOURCES})
  foreach(lib IN LISTS ARG_ENTRY_LIBS)
    set(lib_type "")
    if(TARGET ${lib})
      get_target_property(lib_type ${lib} TYPE)
    endif()
    if(lib_type STREQUAL "INTERFACE_LIBRARY")
      # Its entry sources compile into the module itself.
      target_link_libraries(${target} PRIVATE ${lib})
    else()
      target_link_libraries(${target} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${lib}>")
    endif()
  endforeach()
  target_link_libraries(${target} PRIVATE ${ARG_LIBS})
  # The version script alone decides what is exported, also for symbols that
  # come from the static libraries.
  target_link_options(${target} PRIVATE "-Wl,--version-script=${vs}" ${QOR_NO_UNDEFINED})
  set_target_properties(${target} PROPERTIES
    PREFIX "" OUTPUT_NAME "${ARG_NAME}" SUFFIX ".so"
    LIBRARY_OUTPUT_DIRECTORY ${ARG_OUTPUT_DIR}
    CXX_VISIBILITY_PRESET hidden C_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON
    LINK_DEPENDS ${vs})
  set(bundle "${ARG_OUTPUT_DIR}/vst3/${ARG_NAME}.vst3/Contents/x86_64-linux")
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E make_directory "${bundle}"
    COMMAND ${CMAKE_COMMAND} -E rm -f "${bundle}/${ARG_NAME}.so"
    COMMAND ${CMAKE_COMMAND} -E create_hardlink "$<TARGET_FILE:${target}>" "${bundle}/${ARG_NAME}.so"
    VERBATIM)
  if(NOT under_tests EQUAL 0)
    set_property(GLOBAL APPEND PROPERTY QOR_DELIVERABLE_TARGETS ${target})
  endif()
  set_property(TARGET ${target} PROPERTY QOR_BUNDLE "${bundle}/${ARG_NAME}.so")
endfunction()
include(QorResources)
include(QorModuleKit)
