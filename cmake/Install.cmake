# Installed like a Linux program: `cmake --install` (any prefix, DESTDIR honoured) and a Debian package.
#   bin/vellora                          run path $ORIGIN/../lib/vellora (the add-on is loaded by path)
#   lib/vellora/libvl_*.so               the platform, run path $ORIGIN
#   lib/vellora/addon/libvellora.so      the add-on, run path $ORIGIN/..
#   lib/vellora/data -> ../../share/vellora
#   share/vellora/                       the add-on's data (config.xml, grab.xml, themes, languages)
#   share/man/man1/vellora*.1.gz, share/bash-completion/completions/vellora
# The add-on finds its data in "<installation folder>/data", the installation folder being the parent of
# the library's own folder: lib/vellora here, build/ in the build tree (build/bin, build/data). The data
# itself is architecture-independent, so it lives in share/ and lib/vellora/data points there.

get_property(_vl_platform GLOBAL PROPERTY VL_PLATFORM_LIBRARIES)
set(VL_INSTALL_LIBDIR lib/vellora)
install(TARGETS ${_vl_platform} LIBRARY DESTINATION ${VL_INSTALL_LIBDIR})
if(TARGET vellora)
  set_target_properties(vellora PROPERTIES INSTALL_RPATH "$ORIGIN/..")
  install(TARGETS vellora LIBRARY DESTINATION ${VL_INSTALL_LIBDIR}/addon)
endif()
# The program loads the add-on by the path its registration names, so only the platform is on its run path.
set_target_properties(vellora_shell PROPERTIES INSTALL_RPATH "$ORIGIN/../${VL_INSTALL_LIBDIR}")
# A relative link, so the tree works wherever it is unpacked (DESTDIR, a package, a moved prefix).
install(CODE "
  set(_link \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${VL_INSTALL_LIBDIR}/data\")
  file(REMOVE_RECURSE \"\${_link}\")
  file(CREATE_LINK ../../share/vellora \"\${_link}\" SYMBOLIC)
  message(STATUS \"Installing: \${_link} -> ../../share/vellora\")")

install(FILES ${PROJECT_SOURCE_DIR}/packaging/vellora.bash-completion
        DESTINATION share/bash-completion/completions RENAME vellora)

# Man pages from the commands' own --help, made at build time (help2man), one per command as git does.
find_program(HELP2MAN_PROGRAM help2man)
if(HELP2MAN_PROGRAM)
  set(_man ${CMAKE_BINARY_DIR}/man)
  add_custom_command(OUTPUT ${_man}/stamp
    COMMAND ${CMAKE_COMMAND} -DVELLORA=$<TARGET_FILE:vellora_shell> -DHELP2MAN=${HELP2MAN_PROGRAM}
            -DVERSION=${PROJECT_VERSION} -DOUT=${_man} -P ${PROJECT_SOURCE_DIR}/cmake/ManPages.cmake
    DEPENDS vellora_shell ${PROJECT_SOURCE_DIR}/cmake/ManPages.cmake
    COMMENT "Man pages from vellora --help" VERBATIM)
  add_custom_target(vellora_man ALL DEPENDS ${_man}/stamp)
  install(DIRECTORY ${_man}/ DESTINATION share/man/man1 FILES_MATCHING PATTERN "*.1.gz")
else()
  message(STATUS "help2man not found: no man pages")
endif()

# The Debian package: cpack -G DEB in the build folder.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vellora)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "makes any web page printer friendly")
set(CPACK_PACKAGE_DESCRIPTION "Vellora opens a page, finds its main content, removes what should not be printed,\n\
applies a page style and prints it to PDF or saves it as HTML, one page or thousands.")
set(CPACK_PACKAGE_CONTACT "Vellora team <team@vellora.invalid>")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION web)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Our own libraries are private to the package; dpkg-shlibdeps resolves them here instead of asking dpkg.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS
    ${CMAKE_BINARY_DIR}/bin)
# PDF output goes through Chromium when it is there, else through the built-in renderer; the fonts make
# pages measure the same on every machine.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "chromium, fonts-liberation2, fonts-noto-core")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "parallel, bash-completion")
# Debug information stays in the build tree; the package carries the programs only.
set(CPACK_STRIP_FILES ON)
include(CPack)
