# Script mode: BUILD (the build tree), SOURCE, WORK. Installs with DESTDIR and an unusual prefix, checks
# the layout and the run paths, runs the installed program on the sample article in a fresh state
# folder, and runs it again after the whole tree was moved elsewhere.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/home)
set(_prefix /opt/vellora-test)
set(ENV{DESTDIR} ${WORK}/dest)
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${_prefix}
                RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _err)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed:\n${_out}\n${_err}")
endif()
unset(ENV{DESTDIR})
set(_root ${WORK}/dest${_prefix})

set(_failures "")
foreach(_f bin/vellora lib/vellora/libvl_com.so lib/vellora/libvl_ie.so lib/vellora/addon/libvellora.so
           share/vellora/pagestyles.xml share/vellora/grab.xml share/vellora/resources/toolbar/Orange/index.html
           share/bash-completion/completions/vellora)
  if(NOT EXISTS ${_root}/${_f})
    string(APPEND _failures "missing ${_f}\n")
  endif()
endforeach()
if(NOT IS_SYMLINK ${_root}/lib/vellora/data OR NOT EXISTS ${_root}/lib/vellora/data/pagestyles.xml)
  string(APPEND _failures "lib/vellora/data does not lead to share/vellora\n")
endif()
find_program(_help2man help2man)
if(_help2man AND NOT EXISTS ${_root}/share/man/man1/vellora-open.1.gz)
  string(APPEND _failures "no man page vellora-open.1.gz\n")
endif()
# Nothing of the build tree: the libraries are found relative to the program wherever it lies.
file(GLOB _stray ${_root}/bin/*.so ${_root}/data)
if(_stray)
  string(APPEND _failures "left in the wrong place: ${_stray}\n")
endif()
find_program(_readelf readelf)
if(_readelf)
  execute_process(COMMAND ${_readelf} -d ${_root}/bin/vellora OUTPUT_VARIABLE _dyn)
  if(NOT _dyn MATCHES "R(UN)?PATH[^\n]*\\$ORIGIN/\\.\\./lib/vellora" OR _dyn MATCHES "${BUILD}")
    string(APPEND _failures "bin/vellora's run path is not relative:\n${_dyn}\n")
  endif()
endif()

# As a new user: a fresh state folder, no library path from the environment, no network.
set(ENV{VELLORA_HOME} ${WORK}/home)
unset(ENV{VELLORA_MACHINE})
unset(ENV{LD_LIBRARY_PATH})
set(ENV{ALL_PROXY} http://127.0.0.1:9)
macro(run_installed _root_dir)
  execute_process(COMMAND ${_root_dir}/bin/vellora ${ARGN} WORKING_DIRECTORY ${WORK} TIMEOUT 120
                  RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _err)
endmacro()
run_installed(${_root} open ${SOURCE}/examples/article.html --do select-grab --print=${WORK}/out.html)
if(NOT _rc EQUAL 0)
  string(APPEND _failures "installed vellora open: exit ${_rc}\n${_err}\n")
endif()
file(READ ${WORK}/out.html _printed LIMIT 2000000)
# The printed copy carries soft hyphens inside its long words.
if(NOT _printed MATCHES "readable_body" OR NOT _printed MATCHES "re[^ <]*built the shelv[^ <]*ing")
  string(APPEND _failures "the installed program printed no readable page\n")
endif()
if(NOT _err MATCHES "registered ${_root}/lib/vellora/addon/libvellora.so for the current user")
  string(APPEND _failures "the installed add-on was not the one registered:\n${_err}\n")
endif()
run_installed(${_root} list styles)
if(NOT _rc EQUAL 0 OR NOT _out MATCHES "Novel\n")
  string(APPEND _failures "installed vellora list styles: exit ${_rc}\n${_out}${_err}\n")
endif()

# Unpacked somewhere else, as a package manager or a user moving the folder would.
file(RENAME ${WORK}/dest ${WORK}/moved)
run_installed(${WORK}/moved${_prefix} list themes)
if(NOT _rc EQUAL 0 OR NOT _out MATCHES "Orange\n")
  string(APPEND _failures "the moved tree does not run: exit ${_rc}\n${_out}${_err}\n")
endif()

if(_failures)
  message(FATAL_ERROR "${_failures}")
endif()
file(REMOVE_RECURSE ${WORK})  # kept only when something failed, to look into
