# SPDX-License-Identifier: MIT
# What reaches a user: the installed tree and a consumer built against it
# (scripts/install-check.sh). An instrumented library cannot be linked by an
# ordinary client, so sanitized builds leave this out.
if(DAZZON_SANITIZED_BUILD)
  return()
endif()
find_program(DAZZON_PKG_CONFIG pkg-config)
find_program(DAZZON_MAKE NAMES make gmake)
if(NOT DAZZON_PKG_CONFIG OR NOT DAZZON_MAKE)
  message(STATUS "pkg-config or make not found: the install check skipped")
  return()
endif()
add_test(NAME install_check
  COMMAND ${PROJECT_SOURCE_DIR}/scripts/install-check.sh ${PROJECT_BINARY_DIR})
set_tests_properties(install_check PROPERTIES LABELS install TIMEOUT 300)

# The Debian packages, built by scripts/package.sh and judged by lintian,
# then unpacked into a throw-away root: a consumer builds against it and the
# installed virtual board runs the installed programs.
find_program(DAZZON_DPKG_BUILDPACKAGE dpkg-buildpackage)
find_program(DAZZON_LINTIAN lintian)
find_program(DAZZON_HELP2MAN help2man)
if(NOT DAZZON_DPKG_BUILDPACKAGE OR NOT DAZZON_LINTIAN OR NOT EXISTS /usr/share/perl5/Debian/Debhelper)
  message(STATUS "dpkg-buildpackage, debhelper or lintian not found: the package check skipped")
  return()
endif()
# The packages hold the viewer and the generated manual pages, which the
# check compares with this build's.
if(NOT TARGET vboard-view OR NOT DAZZON_HELP2MAN OR NOT EXISTS "${DAZZON_HELP2MAN}")
  message(STATUS "no viewer or no help2man in this build: the package check skipped")
  return()
endif()
add_test(NAME package_check
  COMMAND ${PROJECT_SOURCE_DIR}/scripts/install-check.sh --packages ${PROJECT_BINARY_DIR})
set_tests_properties(package_check PROPERTIES LABELS install TIMEOUT 600)
