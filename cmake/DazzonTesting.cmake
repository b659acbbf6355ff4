# SPDX-License-Identifier: MIT
# dazzon_add_test: every test of the tree is one call of it, which says what
# the test is built from and what it needs.
#
#   dazzon_add_test(<name>
#     [SOURCES <file>...]        a GoogleTest program <name> of these files
#                                (default <name>.cpp), each of its cases a test
#     [COMMAND <arg>...]         or a test that runs this command
#     [LIBRARIES <target>...]    linked besides the library's static archive,
#                                the in-process virtual board and tests/support
#     [INCLUDES <dir>...]
#     [LINK_OPTIONS <option>...] given to the linker of the GoogleTest program
#     [DEFINES <NAME=text>...]   NAME is the string literal "text"
#     [PROGRAMS <NAME=target>...] NAME is the path of target's file; the test
#                                is built after it
#     [DEPENDS <target>...]      built before the test
#     [NEEDS <target>...]        the test is left out when this build has no
#                                such target (an optional part it needs)
#     [TIMEOUT <seconds>] [LABELS <label>...])
#
# The GoogleTest programs link the static archive, which reaches the
# library's internal steps; each case runs in a process of its own because
# the library's display state is process-wide by design.
include_guard(GLOBAL)

function(dazzon_add_test name)
  cmake_parse_arguments(PARSE_ARGV 1 ARG ""
    "TIMEOUT" "SOURCES;COMMAND;LIBRARIES;INCLUDES;LINK_OPTIONS;DEFINES;PROGRAMS;DEPENDS;NEEDS;LABELS")
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "dazzon_add_test(${name}): unknown arguments ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  foreach(needed ${ARG_NEEDS})
    if(NOT TARGET ${needed})
      return()
    endif()
  endforeach()

  if(ARG_COMMAND)
    add_test(NAME ${name} COMMAND ${ARG_COMMAND})
    set(properties "")
    if(ARG_TIMEOUT)
      list(APPEND properties TIMEOUT ${ARG_TIMEOUT})
    endif()
    if(ARG_LABELS)
      list(APPEND properties LABELS "${ARG_LABELS}")
    endif()
    if(properties)
      set_tests_properties(${name} PROPERTIES ${properties})
    endif()
    return()
  endif()

  if(NOT DAZZON_GTEST_LIBRARIES)
    return()  # tests/CMakeLists.txt says so once
  endif()
  if(NOT ARG_SOURCES)
    set(ARG_SOURCES ${name}.cpp)
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE
    dazzon_static vboard_inproc dazzon_test_support ${ARG_LIBRARIES} ${DAZZON_GTEST_LIBRARIES})
  if(ARG_INCLUDES)
    target_include_directories(${name} PRIVATE ${ARG_INCLUDES})
  endif()
  if(ARG_LINK_OPTIONS)
    target_link_options(${name} PRIVATE ${ARG_LINK_OPTIONS})
  endif()
  set(definitions DAZZON_SOURCE_DIR="${PROJECT_SOURCE_DIR}" DAZZON_BINARY_DIR="${PROJECT_BINARY_DIR}")
  foreach(define ${ARG_DEFINES})
    string(REGEX MATCH "^([A-Za-z_][A-Za-z0-9_]*)=(.*)$" matched "${define}")
    if(NOT matched)
      message(FATAL_ERROR "dazzon_add_test(${name}): DEFINES wants NAME=text, not ${define}")
    endif()
    list(APPEND definitions "${CMAKE_MATCH_1}=\"${CMAKE_MATCH_2}\"")
  endforeach()
  foreach(program ${ARG_PROGRAMS})
    string(REGEX MATCH "^([A-Za-z_][A-Za-z0-9_]*)=(.+)$" matched "${program}")
    if(NOT matched)
      message(FATAL_ERROR "dazzon_add_test(${name}): PROGRAMS wants NAME=target, not ${program}")
    endif()
    list(APPEND definitions "${CMAKE_MATCH_1}=\"$<TARGET_FILE:${CMAKE_MATCH_2}>\"")
    add_dependencies(${name} ${CMAKE_MATCH_2})
  endforeach()
  target_compile_definitions(${name} PRIVATE ${definitions})
  if(ARG_DEPENDS)
    add_dependencies(${name} ${ARG_DEPENDS})
  endif()
  set(properties TIMEOUT ${ARG_TIMEOUT})
  if(ARG_LABELS)
    list(APPEND properties LABELS "${ARG_LABELS}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${properties})
endfunction()
