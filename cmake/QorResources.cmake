# qor_split(<text> <separator> <before> <after> [LAST])
# The text before and after its first separator (the last with LAST); both
# empty when the text does not hold it past its first character.
function(qor_split text separator before after)
  cmake_parse_arguments(ARG "LAST" "" "" ${ARGN})
  if(ARG_LAST)
    string(FIND "${text}" "${separator}" at REVERSE)
  else()
    string(FIND "${text}" "${separator}" at)
  endif()
  set(head "")
  set(tail "")
  if(at GREATER 0)
    string(SUBSTRING "${text}" 0 ${at} head)
    string(LENGTH "${separator}" length)
    math(EXPR from "${at} + ${length}")
    string(SUBSTRING "${text}" ${from} -1 tail)
  endif()
  set(${before} "${head}" PARENT_SCOPE)
  set(${after} "${tail}" PARENT_SCOPE)
endfunction()

# qor_resource_pack(<target> NAME <resource name> [ENTRIES <entry>=<file> ...] [LISTS <list> ...])
# Builds a "RESOURCE2" pack at build time with qor-resource-pack, compiles it into
# <target> and registers it as the RT_RCDATA resource <resource name> in that
# module's own resource table (before the module's static initialisers run).
# It may be called from another folder than the one that creates <target>. Files given relative are taken
# from the calling source folder. A list is a file made at build time (the
# output of a custom command of the calling folder) of "<entry>=<file>" lines.
# Each pack's kResource array is wrapped in a scope of its own, so several packs
# in one module never clash.
function(qor_resource_pack target)
  cmake_parse_arguments(ARG "" "NAME" "ENTRIES;LISTS" ${ARGN})
  if(NOT ARG_NAME OR NOT (ARG_ENTRIES OR ARG_LISTS))
    message(FATAL_ERROR "qor_resource_pack(${target}) needs NAME and ENTRIES or LISTS")
  endif()
  string(MAKE_C_IDENTIFIER "${ARG_NAME}" id)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/resource_packs/${target})
  set(source ${dir}/${id}.pack.inc)
  set(wrapper ${dir}/${id}_pack.cpp)
  set(entries)
  set(files)
  foreach(entry IN LISTS ARG_ENTRIES)
    qor_split("${entry}" "=" name file)
    if(name STREQUAL "")
      message(FATAL_ERROR "qor_resource_pack(${target}): entry \"${entry}\" is not <name>=<file>")
    endif()
    get_filename_component(file "${file}" ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND entries "${name}=${file}")
    list(APPEND files "${file}")
  endforeach()
  foreach(list IN LISTS ARG_LISTS)
    list(APPEND entries "@${list}")
    list(APPEND files "${list}")
  endforeach()
  add_custom_command(OUTPUT ${source}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND qor-resource-pack --c-source ${source} ${entries}
    DEPENDS qor-resource-pack ${files}
    COMMENT "Resource pack ${ARG_NAME} for ${target}"
    VERBATIM)
  file(GENERATE OUTPUT ${wrapper} CONTENT
"// Generated: the resource pack \"${ARG_NAME}\" of this module.
#include <windows.h>

namespace {
#include \"${source}\"

__attribute__((constructor(101))) void registerPack_${id}() {
    qor_platform::registerModuleResource(kResource, \"${ARG_NAME}\", RT_RCDATA, kResource, kResource_size);
}
}  // namespace
")
  set_source_files_properties(${source} PROPERTIES HEADER_FILE_ONLY ON GENERATED ON)
  set_source_files_properties(${wrapper} PROPERTIES OBJECT_DEPENDS ${source} GENERATED ON)
  target_sources(${target} PRIVATE ${source} ${wrapper})
  # The target may live in another folder, where this folder's custom command
  # is not seen: a target here builds the pack first.
  add_custom_target(${target}_${id}_pack DEPENDS ${source})
  add_dependencies(${target} ${target}_${id}_pack)
  target_link_libraries(${target} PRIVATE platform_win32)
endfunction()

# qor_embed_file(<target> SYMBOL <name> FILE <file>)
# Links the bytes of a file (one made at build time too) into <target> as
# `extern "C" const unsigned char <name>[]`, followed by `<name>_end[]`.
set(QOR_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/QorEmbedFile.cmake)
function(qor_embed_file target)
  cmake_parse_arguments(ARG "" "SYMBOL;FILE" "" ${ARGN})
  if(NOT ARG_SYMBOL OR NOT ARG_FILE)
    message(FATAL_ERROR "qor_embed_file(${target}) needs SYMBOL and FILE")
  endif()
  set(source ${CMAKE_CURRENT_BINARY_DIR}/embedded/${ARG_SYMBOL}.cpp)
  add_custom_command(OUTPUT ${source}
    COMMAND ${CMAKE_COMMAND} -DFILE=${ARG_FILE} -DSYMBOL=${ARG_SYMBOL} -DOUTPUT=${source} -P ${QOR_EMBED_SCRIPT}
    DEPENDS ${ARG_FILE} ${QOR_EMBED_SCRIPT}
    COMMENT "Embedding ${ARG_FILE}"
    VERBATIM)
  set_source_files_properties(${source} PROPERTIES GENERATED ON OBJECT_DEPENDS ${ARG_FILE})
  target_sources(${target} PRIVATE ${source})
endfunction()
