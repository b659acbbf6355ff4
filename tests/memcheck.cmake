# SPDX-License-Identifier: MIT
# Runs a small client under valgrind's memcheck with its commands going
# through the real ioctl: every byte of each block handed to the kernel must
# be initialised, and nothing else may be reported either. valgrind cannot
# run sanitizer builds, so the test exists only without them.
if(DAZZON_SANITIZED_BUILD)
  return()
endif()
# Debian 12's valgrind (3.19) gives up on the DWARF 5 that clang 14 writes.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(STATUS "clang build: memcheck test skipped (valgrind cannot read its debug information)")
  return()
endif()
find_program(DAZZON_VALGRIND valgrind)
if(NOT DAZZON_VALGRIND)
  message(STATUS "valgrind not found (scripts/deps.sh installs it): memcheck test skipped")
  return()
endif()

add_executable(memcheck_client ${CMAKE_CURRENT_LIST_DIR}/memcheck_client.cpp)
# The shared library as users get it, with the driver stand-in in the
# executable: it passes ioctls on descriptors it did not hand out to the
# kernel.
target_link_libraries(memcheck_client PRIVATE dazzon vboard_inproc)
add_test(NAME memcheck_commands
  COMMAND ${DAZZON_VALGRIND} --tool=memcheck --error-exitcode=1 --track-origins=yes
          -q $<TARGET_FILE:memcheck_client>)
set_tests_properties(memcheck_commands PROPERTIES TIMEOUT 120)
