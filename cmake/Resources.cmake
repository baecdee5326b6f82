# vl_add_resources(TARGET SCRIPT): compiles a resource script (menus, dialogs, icons, the version block,
# the type library; format in platform/win/ResourceScript.h) into TARGET's "vl_resources" section.
# `file "path"` in the script (relative to the script) embeds that file's bytes.
function(vl_add_resources target script)
  get_filename_component(_script "${script}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  get_filename_component(_dir "${_script}" DIRECTORY)
  get_filename_component(_name "${_script}" NAME_WE)
  set(_deps "${_script}")
  file(READ "${_script}" _text)
  string(REGEX MATCHALL "[ \t]file[ \t]+\"[^\"\n]+\"" _refs "${_text}")
  foreach(_ref IN LISTS _refs)
    string(REGEX REPLACE ".*\"([^\"]+)\"" "\\1" _file "${_ref}")
    get_filename_component(_file "${_file}" ABSOLUTE BASE_DIR "${_dir}")
    list(APPEND _deps "${_file}")
  endforeach()
  set(_out "${CMAKE_CURRENT_BINARY_DIR}/${target}_${_name}_resources.cpp")
  add_custom_command(OUTPUT "${_out}"
    COMMAND ${CMAKE_COMMAND} -DIN=${_script} -DOUT=${_out} -DNAME=${target}_${_name}
            -P ${PROJECT_SOURCE_DIR}/cmake/EmbedResources.cmake
    DEPENDS ${_deps} ${PROJECT_SOURCE_DIR}/cmake/EmbedResources.cmake
    COMMENT "Embedding resources ${_name} into ${target}" VERBATIM)
  target_sources(${target} PRIVATE "${_out}")
endfunction()
