# qor_resource_pack(<target> NAME <resource name> ENTRIES <entry>=<file> ...)
# Builds a "RESOURCE2" pack at build time with qor_pack_tool, compiles it into
# <target> and registers it as the RT_RCDATA resource <resource name> in that
# module's own resource table (before the module's static initialisers run).
# It may be called from another folder than the one that creates <target>. Files given relative are taken
# from the calling source folder. Each pack's kResource array is wrapped in a
# scope of its own, so several packs in one module never clash.
function(qor_resource_pack target)
  cmake_parse_arguments(ARG "" "NAME" "ENTRIES" ${ARGN})
  if(NOT ARG_NAME OR NOT ARG_ENTRIES)
    message(FATAL_ERROR "qor_resource_pack(${target}) needs NAME and ENTRIES")
  endif()
  string(MAKE_C_IDENTIFIER "${ARG_NAME}" id)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/resource_packs/${target})
  set(source ${dir}/${id}.pack.inc)
  set(wrapper ${dir}/${id}_pack.cpp)
  set(entries)
  set(files)
  foreach(entry IN LISTS ARG_ENTRIES)
    string(FIND "${entry}" "=" eq)
    if(eq LESS 1)
      message(FATAL_ERROR "qor_resource_pack(${target}): entry \"${entry}\" is not <name>=<file>")
    endif()
    string(SUBSTRING "${entry}" 0 ${eq} name)
    math(EXPR from "${eq} + 1")
    string(SUBSTRING "${entry}" ${from} -1 file)
    get_filename_component(file "${file}" ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND entries "${name}=${file}")
    list(APPEND files "${file}")
  endforeach()
  add_custom_command(OUTPUT ${source}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND qor_pack_tool --c-source ${source} ${entries}
    DEPENDS qor_pack_tool ${files}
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
