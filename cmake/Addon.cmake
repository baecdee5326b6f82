# The add-on, libvellora: one shared library from the product's folders (host/, settings/, ...).
set(VL_ADDON_FOLDERS host settings document commands selection extraction toolbar output dialogs resources)
set(_vl_addon_srcs)
foreach(_dir IN LISTS VL_ADDON_FOLDERS)
  file(GLOB_RECURSE _s CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${_dir}/*.cpp)
  list(APPEND _vl_addon_srcs ${_s})
endforeach()
if(_vl_addon_srcs)
  add_library(vellora SHARED ${_vl_addon_srcs})
  # The add-on sees its own folders and the platform's declarations, nothing else of the tree: its
  # include root holds links to its folders only. Its users (the shell, the tests) see the checkout.
  set(_vl_addon_root ${CMAKE_BINARY_DIR}/addon-include)
  file(MAKE_DIRECTORY ${_vl_addon_root})
  foreach(_dir IN LISTS VL_ADDON_FOLDERS)
    if(NOT EXISTS ${_vl_addon_root}/${_dir})
      file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${_dir} ${_vl_addon_root}/${_dir} SYMBOLIC)
    endif()
  endforeach()
  target_include_directories(vellora PRIVATE ${_vl_addon_root} INTERFACE ${PROJECT_SOURCE_DIR})
  # Includes that resolve through system folders (<sqlite3.h>) are caught by reading them.
  string(REPLACE ";" "," _vl_folder_list "${VL_ADDON_FOLDERS}")
  add_custom_target(vellora_boundary ALL
    COMMAND ${CMAKE_COMMAND} -DROOT=${PROJECT_SOURCE_DIR} -DFOLDERS=${_vl_folder_list}
            -P ${PROJECT_SOURCE_DIR}/cmake/CheckAddonIncludes.cmake
    VERBATIM
    COMMENT "Checking that the add-on includes only its own headers and the platform's declarations")
  add_dependencies(vellora vellora_boundary)
  get_property(_vl_platform GLOBAL PROPERTY VL_PLATFORM_LIBRARIES)
  target_link_libraries(vellora PUBLIC ${_vl_platform})
  # Optional per-folder additions (resources compiled in, extra libraries): folder/addon.cmake.
  foreach(_dir IN LISTS VL_ADDON_FOLDERS)
    if(EXISTS ${PROJECT_SOURCE_DIR}/${_dir}/addon.cmake)
      include(${PROJECT_SOURCE_DIR}/${_dir}/addon.cmake)
    endif()
  endforeach()
endif()
