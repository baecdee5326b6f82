# Data files next to the library, in the build tree and when installed.
include(${PROJECT_SOURCE_DIR}/cmake/Data.cmake)
vl_add_data(vellora)
install(TARGETS vellora LIBRARY DESTINATION bin)
