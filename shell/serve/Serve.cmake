# `vellora serve`: its sources, and the web page compiled in from serve/web.
file(GLOB _serve_srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/serve/*.cpp)
file(GLOB _serve_web CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/serve/web/*)
set(_serve_assets ${CMAKE_CURRENT_BINARY_DIR}/serve/WebAssets.cpp)
add_custom_command(
  OUTPUT ${_serve_assets}
  COMMAND ${CMAKE_COMMAND} -DOUT=${_serve_assets} -DDIR=${CMAKE_CURRENT_SOURCE_DIR}/serve/web
          -P ${CMAKE_CURRENT_SOURCE_DIR}/serve/EmbedWeb.cmake
  DEPENDS ${_serve_web} ${CMAKE_CURRENT_SOURCE_DIR}/serve/EmbedWeb.cmake
  COMMENT "Embedding the serve web page")
target_sources(vellora_shell PRIVATE ${_serve_srcs} ${_serve_assets})
target_include_directories(vellora_shell PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/serve)
target_link_libraries(vellora_shell PRIVATE PkgConfig::CAIRO Threads::Threads)
# Debian builds cpp-httplib as a library (with its TLS and compression parts).
pkg_check_modules(CPPHTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
target_link_libraries(vellora_shell PRIVATE PkgConfig::CPPHTTPLIB)
