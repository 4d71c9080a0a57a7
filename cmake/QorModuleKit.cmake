# The module kit: every effect becomes a module with one qor_effect_module()
# call. See modules/README.md.

# qor_effect_module(<name> NAME <deliverable> LIBRARY <effect library> ENTRY <namespace>::<entry>
#                   [ENTRIES <entry name>=<file> ...])
# Makes the module <name>_module from the effect library (its module hooks and
# effect) and the entry (modules/kit/ModuleEntry.h) it defines: the three
# bindings, the VST3 bundle, and one "RESOURCE2" pack of the faces, the shell's
# images, the entry's images (tools/artwork-maker), its factory presets and
# extra entries (tools/preset-maker) and the ENTRIES given. Nothing happens
# while the effect library does not exist. A module made outside tests/ is a
# deliverable: the snapshot tool draws its editor and tools/run-main its demo.
# Every module gets the shared module test suite (tests/modules/suite).
function(qor_effect_module name)
  cmake_parse_arguments(ARG "" "NAME;LIBRARY;ENTRY" "ENTRIES" ${ARGN})
  if(NOT ARG_NAME OR NOT ARG_LIBRARY OR NOT ARG_ENTRY)
    message(FATAL_ERROR "qor_effect_module(${name}) needs NAME, LIBRARY and ENTRY")
  endif()
  if(NOT TARGET ${ARG_LIBRARY} OR NOT TARGET insertfx)
    return()
  endif()
  set(kit ${CMAKE_CURRENT_BINARY_DIR}/kit/${name})
  qor_kit_makers(${name} LIBRARY ${ARG_LIBRARY} ENTRY ${ARG_ENTRY})

  set(bindings)
  foreach(binding halyard_vst2 halyard_vst3 halyard_aax)
    if(TARGET ${binding})
      list(APPEND bindings ${binding})
    endif()
  endforeach()
  # The effect library is linked whole: it holds the module hooks the bindings call.
  qor_module(${name}_module NAME "${ARG_NAME}" ENTRY_LIBS ${bindings} ${ARG_LIBRARY}
    SOURCES ${CMAKE_SOURCE_DIR}/modules/kit/ModuleUnload.cpp LIBS insertfx_shell velum halyard core)

  add_custom_command(OUTPUT ${kit}/artwork/entries.txt
    COMMAND ${name}_artwork_maker ${kit}/artwork
    DEPENDS ${name}_artwork_maker
    COMMENT "Artwork of ${ARG_NAME}"
    VERBATIM)
  add_custom_command(OUTPUT ${kit}/presets/entries.txt ${kit}/presets/demo.args
    COMMAND ${name}_preset_maker ${kit}/presets
    DEPENDS ${name}_preset_maker
    COMMENT "Factory presets of ${ARG_NAME}"
    VERBATIM)
  set(entries arial.ttf=${VELUM_REGULAR_FONT} arialbd.ttf=${VELUM_BOLD_FONT})
  foreach(entry IN LISTS ARG_ENTRIES)
    qor_split("${entry}" "=" entry_name file)
    get_filename_component(file "${file}" ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND entries "${entry_name}=${file}")
  endforeach()
  set(lists ${kit}/artwork/entries.txt ${kit}/presets/entries.txt)
  qor_resource_pack(${name}_module NAME RESOURCE2 ENTRIES ${entries} LISTS ${lists})
  set_target_properties(${name}_module PROPERTIES QOR_KIT_FILE_ENTRIES "${entries}" QOR_KIT_DEMO ${kit}/presets/demo.args)

  string(FIND "${CMAKE_CURRENT_SOURCE_DIR}/" "${CMAKE_SOURCE_DIR}/tests/" under_tests)
  if(NOT under_tests EQUAL 0)
    set_property(GLOBAL APPEND PROPERTY QOR_KIT_DELIVERABLES ${name})
    set_property(GLOBAL APPEND PROPERTY QOR_KIT_ENTRIES ${ARG_ENTRY})
    # The snapshot tool holds every deliverable's pack under a name of its own.
    if(TARGET qor-editor-snapshot)
      target_link_libraries(qor-editor-snapshot PRIVATE ${ARG_LIBRARY})
      qor_resource_pack(qor-editor-snapshot NAME "RESOURCE2.${name}" ENTRIES ${entries} LISTS ${lists})
    endif()
  endif()
  if(COMMAND qor_module_suite)
    qor_module_suite(${name})
  else()
    set_property(GLOBAL APPEND PROPERTY QOR_KIT_SUITES_DUE ${name})
  endif()
endfunction()

# qor_kit_entry(<name> ENTRY <namespace>::<entry> LIBRARY <effect library>)
# The library <name>_kit_entry: ModuleKit::thisModule() answering the entry.
function(qor_kit_entry name)
  cmake_parse_arguments(ARG "" "LIBRARY;ENTRY" "" ${ARGN})
  qor_kit_declaration(${ARG_ENTRY} declaration)
  set(source ${CMAKE_CURRENT_BINARY_DIR}/kit/${name}/module_entry.cpp)
  file(GENERATE OUTPUT ${source} CONTENT
"// Generated: the kit entry of the module \"${name}\".
#include \"modules/kit/ModuleEntry.h\"

${declaration}
const ModuleKit::ModuleEntry& ModuleKit::thisModule() { return ${ARG_ENTRY}; }
")
  add_library(${name}_kit_entry STATIC ${source})
  target_link_libraries(${name}_kit_entry PUBLIC ${ARG_LIBRARY} module_kit)
endfunction()

# qor_kit_makers(<name> LIBRARY <effect library> ENTRY <namespace>::<entry>)
# The module's own build of the two makers, <name>_artwork_maker and
# <name>_preset_maker (programs qor-artwork-maker and qor-preset-maker in
# <build>/tools/<maker>/<name>/).
function(qor_kit_makers name)
  cmake_parse_arguments(ARG "" "LIBRARY;ENTRY" "" ${ARGN})
  qor_kit_entry(${name} LIBRARY ${ARG_LIBRARY} ENTRY ${ARG_ENTRY})
  foreach(maker artwork preset)
    set(target ${name}_${maker}_maker)
    add_executable(${target} ${CMAKE_SOURCE_DIR}/tools/${maker}-maker/main.cpp)
    target_link_libraries(${target} PRIVATE ${maker}_maker ${name}_kit_entry)
    set_target_properties(${target} PROPERTIES OUTPUT_NAME qor-${maker}-maker
      RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools/${maker}-maker/${name})
  endforeach()
endfunction()

# The C++ declaration of an entry "<namespace>::<name>", into <out>.
function(qor_kit_declaration entry out)
  qor_split("${entry}" "::" ns variable LAST)
  if(ns STREQUAL "" OR variable STREQUAL "")
    message(FATAL_ERROR "the kit entry \"${entry}\" is not <namespace>::<name>")
  endif()
  set(${out} "namespace ${ns} {\nextern const ModuleKit::ModuleEntry ${variable};\n}\n" PARENT_SCOPE)
endfunction()

# qor_kit_deliverables(): after the last qor_effect_module() of the deliverables,
# gives the snapshot tool its list of modules and writes the list tools/run-main
# reads, <build>/modules/kit-modules.txt: per line the module's name, file and
# demo arguments, tab-separated.
function(qor_kit_deliverables)
  get_property(names GLOBAL PROPERTY QOR_KIT_DELIVERABLES)
  get_property(entries GLOBAL PROPERTY QOR_KIT_ENTRIES)
  set(declarations "")
  set(rows "")
  set(listing "")
  # Each module's suite takes foreign states from the other modules, the next one first.
  list(LENGTH names count)
  foreach(at RANGE 1 ${count})
    math(EXPR at "${at} - 1")
    list(GET names ${at} name)
    set(others "")
    foreach(step RANGE 1 ${count})
      math(EXPR next "(${at} + ${step}) % ${count}")
      if(NOT next EQUAL at)
        list(GET names ${next} other)
        list(APPEND others "$<TARGET_FILE:${other}_module>")
      endif()
    endforeach()
    set_property(TARGET ${name}_module PROPERTY QOR_KIT_OTHERS "${others}")
  endforeach()
  foreach(name entry IN ZIP_LISTS names entries)
    qor_kit_declaration(${entry} declaration)
    string(APPEND declarations "${declaration}")
    string(APPEND rows "    {\"${name}\", &${entry}},\n")
    string(APPEND listing "${name}\t$<TARGET_FILE:${name}_module>\t$<TARGET_PROPERTY:${name}_module,QOR_KIT_DEMO>\n")
    if(TARGET qor-editor-snapshot AND QOR_TESTS)
      set(home ${CMAKE_CURRENT_BINARY_DIR}/kit/${name}/snapshot-home)
      file(MAKE_DIRECTORY ${home}/system)
      add_test(NAME editor_snapshot.${name} COMMAND qor-editor-snapshot ${name} ${home}/editor.png)
      set_tests_properties(editor_snapshot.${name} PROPERTIES ENVIRONMENT
        "HOME=${home};XDG_CONFIG_HOME=${home}/.config;XDG_DATA_HOME=${home}/.local/share;XDG_CONFIG_DIRS=${home}/system")
    endif()
  endforeach()
  if(TARGET qor-editor-snapshot)
    set(source ${CMAKE_CURRENT_BINARY_DIR}/kit/snapshot_modules.cpp)
    file(GENERATE OUTPUT ${source} CONTENT
"// Generated: the modules of the kit whose editors the snapshot tool draws.
#include \"tools/editor-snapshot/kit_modules.h\"

${declarations}
namespace snapshot {
const KitModule kKitModules[] = {
${rows}    {nullptr, nullptr},
};
}  // namespace snapshot
")
    target_sources(qor-editor-snapshot PRIVATE ${source})
  endif()
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/modules/kit-modules.txt CONTENT "${listing}")
endfunction()
