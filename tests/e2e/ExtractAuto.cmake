# `vellora extract --auto` as a user runs it, in a fresh state folder: the first run registers the
# add-on; the page is opened in a tab, Auto Select and Grab run, and the readable page's content is
# printed exactly as pages/extract.txt holds it; so too with the toolbar's initial operation set to
# nothing or to Grab. Then the markup form, a page without main content,
# and the usage and loading errors with their exit statuses.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/home ${WORK}/empty-path)
set(ENV{VELLORA_HOME} ${WORK}/home)
unset(ENV{VELLORA_MACHINE})
set(ENV{VELLORA_RUN} ${WORK}/run)
set(ENV{PATH} ${WORK}/empty-path)
# No network: the weekly update check is off and any HTTP fetch meets a closed local port.
set(ENV{ALL_PROXY} http://127.0.0.1:9)
unset(ENV{NO_PROXY})
unset(ENV{no_proxy})
execute_process(COMMAND ${VELLORA} reg set HKCU\\Software\\Wendro\\Vellora AutoUpdate REG_DWORD 0 RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "cannot turn the update check off")
endif()

set(_failures "")
macro(extract _expect_rc)
  execute_process(COMMAND ${VELLORA} extract ${ARGN} WORKING_DIRECTORY ${WORK} TIMEOUT 120
                  RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _err)
  string(REPLACE "\r\n" "\n" _out "${_out}")  # the page's text comes with the browser's line breaks
  if(NOT _rc STREQUAL "${_expect_rc}")
    string(APPEND _failures "extract ${ARGN}: exit ${_rc}, expected ${_expect_rc}\n${_err}\n")
  endif()
endmacro()
macro(expect_in _what _text _label)
  string(FIND "${${_what}}" "${_text}" _at)
  if(_at LESS 0)
    string(APPEND _failures "${_label}: '${_text}' missing from:\n${${_what}}\n")
  endif()
endmacro()
macro(expect_not_in _what _text _label)
  string(FIND "${${_what}}" "${_text}" _at)
  if(_at GREATER_EQUAL 0)
    string(APPEND _failures "${_label}: '${_text}' unexpected in:\n${${_what}}\n")
  endif()
endmacro()

set(_page ${PAGES}/extract.html)
file(READ ${PAGES}/extract.txt _expected)
extract(0 --auto ${_page})
if(NOT _out STREQUAL _expected)
  string(APPEND _failures "first run printed:\n${_out}\nexpected:\n${_expected}\n")
endif()
expect_in(_err "registering the add-on for this user" "first run")

# The toolbar's initial operation, as the user may have set it, changes nothing in what is printed:
# with 0 the button selects nothing, with 2 it grabs at once, and the page is not grabbed again (a
# second Grab of the readable page of pages/extract-code.html keeps only its code block). Each also as
# markup: no readable page inside the readable page's content.
macro(set_init_operation _value)
  execute_process(COMMAND ${VELLORA} reg set HKCU\\Software\\Wendro\\Vellora\\Operate InitOperation
                          REG_DWORD ${_value} RESULT_VARIABLE _rc)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "cannot set the toolbar's initial operation to ${_value}")
  endif()
endmacro()
foreach(_operation 1 0 2)
  set_init_operation(${_operation})
  foreach(_name extract extract-code)
    file(READ ${PAGES}/${_name}.txt _text)
    extract(0 --auto ${PAGES}/${_name}.html)
    if(NOT _out STREQUAL _text)
      string(APPEND _failures "${_name}.html, initial operation ${_operation}, printed:\n${_out}\nexpected:\n${_text}\n")
    endif()
  endforeach()
  extract(0 --auto ${PAGES}/extract-code.html --markup)
  expect_in(_out "<pre><code>// shelves.js" "initial operation ${_operation}, markup")
  expect_in(_out "<p>The roof was mended first." "initial operation ${_operation}, markup")
  expect_not_in(_out "readable_header" "initial operation ${_operation}, markup")
  expect_not_in(_out "class=\"readable_content\"" "initial operation ${_operation}, markup")
endforeach()
set_init_operation(1)

extract(0 --auto ${_page} --markup)
expect_not_in(_err "registering" "second run")
expect_in(_out "Harbour town rebuilds its library\n<div class=\"readable_content_item\"><div id=\"story\">" "markup")
expect_in(_out "<p>The roof was mended first." "markup")
foreach(_gone "Most read" "Advertisement" "Subscribe" "href=\"/news\"")
  expect_not_in(_out "${_gone}" "markup")
endforeach()

file(WRITE ${WORK}/short.html "<html><head><title>Only a note</title></head><body><p>Back soon.</p></body></html>")
extract(0 --auto ${WORK}/short.html)
if(NOT _out STREQUAL "Only a note\n")
  string(APPEND _failures "a page without main content printed:\n${_out}\n")
endif()
expect_in(_err "no main content found" "short page")

# arguments (comma-separated) | exit status | what standard error says
set(_cases
    "--auto|2|no PAGE given"
    "--auto,${_page},--url,http://example.test/|2|--auto takes neither --url nor --params"
    "--auto,${_page},--params,grab.xml|2|--auto takes neither --url nor --params"
    "--auto,${WORK}/no-such-page.html|1|cannot read '${WORK}/no-such-page.html'"
    "--auto,http://127.0.0.1:1/refused.html|1|cannot open 'http://127.0.0.1:1/refused.html'")
foreach(_case IN LISTS _cases)
  string(REPLACE "|" ";" _parts "${_case}")
  list(GET _parts 0 _args)
  list(GET _parts 1 _status)
  list(GET _parts 2 _says)
  string(REPLACE "," ";" _args "${_args}")
  extract(${_status} ${_args})
  expect_in(_err "${_says}" "extract ${_args}")
  if(NOT _out STREQUAL "")
    string(APPEND _failures "extract ${_args} printed '${_out}' on a failure\n")
  endif()
endforeach()

if(_failures)
  message(FATAL_ERROR "${_failures}")
endif()
