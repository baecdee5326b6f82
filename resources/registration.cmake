# The registration scripts and the type library, compiled into the library.
vl_add_resources(vellora_objects ${PROJECT_SOURCE_DIR}/resources/registration.vlrc)
