# The add-on reads its data from "<installation folder>/data", the installation folder being the
# parent of the folder that holds the library. The library is built into build/bin, so data/ goes to
# build/data; installed, it goes to <prefix>/share/vellora (see Install.cmake).
function(vl_add_data target)
  set(_src ${PROJECT_SOURCE_DIR}/data)
  file(GLOB_RECURSE _files CONFIGURE_DEPENDS RELATIVE ${_src} ${_src}/*)
  set(_outputs)
  foreach(_f IN LISTS _files)
    set(_out ${CMAKE_BINARY_DIR}/data/${_f})
    add_custom_command(OUTPUT ${_out}
      COMMAND ${CMAKE_COMMAND} -E copy_if_different ${_src}/${_f} ${_out}
      DEPENDS ${_src}/${_f}
      COMMENT "Data file ${_f}" VERBATIM)
    list(APPEND _outputs ${_out})
  endforeach()
  add_custom_target(${target}_data ALL DEPENDS ${_outputs})
  add_dependencies(${target} ${target}_data)
  install(DIRECTORY ${_src}/ DESTINATION share/vellora)
endfunction()
