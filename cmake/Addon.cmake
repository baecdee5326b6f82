# The add-on, libvellora: one shared library from the product's folders (host/, settings/, ...).
#   vellora_objects  the add-on's sources, compiled once
#   vellora          libvellora.so, what is shipped and registered: it exports its entry points only
#   vellora_testing  libvellora_testing.so, the same objects with every symbol visible, for the tests
#                    and benchmarks that reach the add-on's classes (they register this library, so
#                    the platform activates the very copy they link)
set(VL_ADDON_FOLDERS host settings document commands selection extraction toolbar output dialogs resources)
# The one interface between the add-on and the programs that host it, beside its folders.
set(VL_ADDON_INTERFACE_FOLDER api)
set(_vl_addon_srcs)
foreach(_dir IN LISTS VL_ADDON_FOLDERS)
  file(GLOB_RECURSE _s CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${_dir}/*.cpp)
  list(APPEND _vl_addon_srcs ${_s})
endforeach()
if(_vl_addon_srcs)
  add_library(vellora_objects OBJECT ${_vl_addon_srcs})
  # The add-on sees its own folders and the platform's declarations, nothing else of the tree: its
  # include root holds links to its folders only.
  set(_vl_addon_root ${CMAKE_BINARY_DIR}/addon-include)
  file(MAKE_DIRECTORY ${_vl_addon_root})
  foreach(_dir IN LISTS VL_ADDON_FOLDERS VL_ADDON_INTERFACE_FOLDER)
    if(NOT EXISTS ${_vl_addon_root}/${_dir})
      file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${_dir} ${_vl_addon_root}/${_dir} SYMBOLIC)
    endif()
  endforeach()
  target_include_directories(vellora_objects PRIVATE ${_vl_addon_root})
  # Includes that resolve through system folders (<sqlite3.h>) are caught by reading them.
  string(REPLACE ";" "," _vl_folder_list "${VL_ADDON_FOLDERS};${VL_ADDON_INTERFACE_FOLDER}")
  add_custom_target(vellora_boundary ALL
    COMMAND ${CMAKE_COMMAND} -DROOT=${PROJECT_SOURCE_DIR} -DFOLDERS=${_vl_folder_list}
            -P ${PROJECT_SOURCE_DIR}/cmake/CheckAddonIncludes.cmake
    VERBATIM
    COMMENT "Checking that the add-on includes only its own headers and the platform's declarations")
  add_dependencies(vellora_objects vellora_boundary)
  get_property(_vl_platform GLOBAL PROPERTY VL_PLATFORM_LIBRARIES)
  target_link_libraries(vellora_objects PUBLIC ${_vl_platform})

  # The shipped library: everything but the entry points is local (exports.map lists them).
  add_library(vellora SHARED)
  target_link_libraries(vellora PRIVATE vellora_objects)
  set(_vl_exports ${PROJECT_SOURCE_DIR}/cmake/AddonExports.map)
  target_link_options(vellora PRIVATE -Wl,--version-script=${_vl_exports} -Wl,--no-undefined)
  set_property(TARGET vellora APPEND PROPERTY LINK_DEPENDS ${_vl_exports})

  # The testing build: the same objects, the classes reachable. Its users see the checkout.
  add_library(vellora_testing SHARED)
  target_link_libraries(vellora_testing PUBLIC vellora_objects)
  target_include_directories(vellora_testing INTERFACE ${PROJECT_SOURCE_DIR})

  # Optional per-folder additions (resources compiled in, extra libraries): folder/addon.cmake. They
  # add to vellora_objects, so both libraries carry them.
  foreach(_dir IN LISTS VL_ADDON_FOLDERS)
    if(EXISTS ${PROJECT_SOURCE_DIR}/${_dir}/addon.cmake)
      include(${PROJECT_SOURCE_DIR}/${_dir}/addon.cmake)
    endif()
  endforeach()
endif()
if(TARGET vellora_testing AND TARGET vellora_data)
  add_dependencies(vellora_testing vellora_data)
endif()
