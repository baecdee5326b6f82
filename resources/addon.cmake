# The add-on's menus, dialogs and icon, compiled into the library.
include(${PROJECT_SOURCE_DIR}/cmake/Resources.cmake)
vl_add_resources(vellora_objects ${PROJECT_SOURCE_DIR}/resources/addon.vlrc)
include(${PROJECT_SOURCE_DIR}/resources/registration.cmake)
