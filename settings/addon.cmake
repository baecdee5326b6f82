# Data files next to the library, in the build tree and when installed (cmake/Install.cmake installs
# the library itself).
include(${PROJECT_SOURCE_DIR}/cmake/Data.cmake)
vl_add_data(vellora)

# The version block compiled into the library.
include(${PROJECT_SOURCE_DIR}/cmake/Resources.cmake)
configure_file(${PROJECT_SOURCE_DIR}/settings/Version.rc.in ${CMAKE_BINARY_DIR}/settings/Version.rc @ONLY)
vl_add_resources(vellora_objects ${CMAKE_BINARY_DIR}/settings/Version.rc)
