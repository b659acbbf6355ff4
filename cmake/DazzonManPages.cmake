# SPDX-License-Identifier: MIT
# Manual pages of the installed programs and of the library. A program with --help and
# --version gets its page from help2man, with what the help text does not
# show in man/<program>.h2m; the others are written in roff in
# man/<program>.1.in. Moving a program from one kind to the other is moving
# its name between the two lists.
set(DAZZON_ROFF_PAGES board_info test_displays rgb_bars_demo dazzon vboard-run)
set(DAZZON_HELP2MAN_PAGES dazzon-check dazzon-preview dazzon-compose dazzon-studio vboard-view)
# Short descriptions for help2man's NAME section, and the package component.
set(DAZZON_MAN_NAME_dazzon-check "check a Dazzon Board pattern file")
set(DAZZON_MAN_NAME_dazzon-preview "draw what a Dazzon Board pattern file shows")
set(DAZZON_MAN_NAME_dazzon-compose "make Dazzon Board pattern files from pictures and text")
set(DAZZON_MAN_NAME_dazzon-studio "edit, check and preview Dazzon Board pattern files in a browser")
set(DAZZON_MAN_NAME_vboard-view "draw the display planes of a virtual Dazzon Board")
# A program whose target is named otherwise (dazzon is the library's).
set(DAZZON_MAN_TARGET_dazzon dazzon-tool)
set(DAZZON_MAN_COMPONENT_vboard-run sim)
set(DAZZON_MAN_COMPONENT_vboard-view sim)

set(_man_src ${PROJECT_SOURCE_DIR}/man)
set(_man_out ${PROJECT_BINARY_DIR}/man)
set(_man_dest ${CMAKE_INSTALL_MANDIR}/man1)

function(dazzon_man_component prog out)
  if(DEFINED DAZZON_MAN_COMPONENT_${prog})
    set(${out} ${DAZZON_MAN_COMPONENT_${prog}} PARENT_SCOPE)
  else()
    set(${out} programs PARENT_SCOPE)
  endif()
endfunction()

foreach(prog ${DAZZON_ROFF_PAGES})
  set(target ${prog})
  if(DEFINED DAZZON_MAN_TARGET_${prog})
    set(target ${DAZZON_MAN_TARGET_${prog}})
  endif()
  # vboard-run is a script of the virtual board, built with it.
  if(TARGET ${target} OR (prog STREQUAL "vboard-run" AND TARGET dazzon_vboard))
    configure_file(${_man_src}/${prog}.1.in ${_man_out}/${prog}.1 @ONLY)
    dazzon_man_component(${prog} component)
    install(FILES ${_man_out}/${prog}.1 DESTINATION ${_man_dest} COMPONENT ${component})
  endif()
endforeach()

# The library's page, libdazzon(3): its template with the header's own text
# (man/library_page.py), so that what an operation does is written once.
find_program(DAZZON_PAGE_PYTHON NAMES python3)
if(DAZZON_PAGE_PYTHON)
  file(MAKE_DIRECTORY ${_man_out})
  add_custom_command(OUTPUT ${_man_out}/libdazzon.3
    COMMAND ${DAZZON_PAGE_PYTHON} ${_man_src}/library_page.py
            ${PROJECT_SOURCE_DIR}/include/dazzon.h ${_man_src}/libdazzon.3.in
            ${_man_out}/libdazzon.3 ${PROJECT_VERSION}
    DEPENDS ${_man_src}/library_page.py ${_man_src}/libdazzon.3.in
            ${PROJECT_SOURCE_DIR}/include/dazzon.h
    COMMENT "Manual page of the library"
    VERBATIM)
  add_custom_target(library_page ALL DEPENDS ${_man_out}/libdazzon.3)
  install(FILES ${_man_out}/libdazzon.3 DESTINATION ${CMAKE_INSTALL_MANDIR}/man3
    COMPONENT development)
else()
  message(STATUS "python3 not found: the manual page libdazzon(3) skipped")
endif()

find_program(DAZZON_HELP2MAN help2man)
if(NOT DAZZON_HELP2MAN OR NOT EXISTS "${DAZZON_HELP2MAN}")
  string(REPLACE ";" ", " _pages "${DAZZON_HELP2MAN_PAGES}")
  message(STATUS "help2man not found: the manual pages of ${_pages} skipped")
  return()
endif()
set(_man_pages "")
foreach(prog ${DAZZON_HELP2MAN_PAGES})
  if(NOT TARGET ${prog})
    continue()
  endif()
  add_custom_command(OUTPUT ${_man_out}/${prog}.1
    COMMAND ${DAZZON_HELP2MAN} --no-info --section=1 --no-discard-stderr
            --version-string=${PROJECT_VERSION}
            "--name=${DAZZON_MAN_NAME_${prog}}"
            --include=${_man_src}/${prog}.h2m
            --output=${_man_out}/${prog}.1 $<TARGET_FILE:${prog}>
    DEPENDS ${prog} ${_man_src}/${prog}.h2m
    COMMENT "Manual page of ${prog}"
    VERBATIM)
  list(APPEND _man_pages ${_man_out}/${prog}.1)
  dazzon_man_component(${prog} component)
  install(FILES ${_man_out}/${prog}.1 DESTINATION ${_man_dest} COMPONENT ${component})
endforeach()
add_custom_target(man_pages ALL DEPENDS ${_man_pages})
