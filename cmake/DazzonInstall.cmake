# SPDX-License-Identifier: MIT
# Install rules, the CMake package, the pkg-config file and the manual
# pages. Included last from the top-level CMakeLists.txt, so every target of
# the tree exists by now; programs that are not part of this build are
# simply left out. The components match the Debian packages: runtime
# (libdazzon1), development (libdazzon-dev), programs (dazzon-tools), sim
# (dazzon-sim).
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(DAZZON_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/dazzon)

install(TARGETS dazzon EXPORT dazzonTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
          COMPONENT runtime NAMELINK_COMPONENT development
  PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)

# Installed programs find the library beside them, wherever the prefix is.
file(RELATIVE_PATH _dazzon_bin_to_lib
  ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
# dazzon-tool is the target of the program dazzon.
foreach(prog board_info test_displays rgb_bars_demo dazzon-check dazzon-preview dazzon-compose
             dazzon-studio dazzon-tool)
  if(TARGET ${prog})
    set_target_properties(${prog} PROPERTIES INSTALL_RPATH "$ORIGIN/${_dazzon_bin_to_lib}")
    install(TARGETS ${prog} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT programs)
  endif()
endforeach()

# The studio's page, where scripts/studio.sh built it, beside dazzon-studio,
# which looks for it there.
set(DAZZON_STUDIO_PAGE_DIR ${PROJECT_SOURCE_DIR}/build/studio CACHE PATH
  "the studio's page to install with dazzon-studio (scripts/studio.sh builds it)")
if(TARGET dazzon-studio)
  install(DIRECTORY ${DAZZON_STUDIO_PAGE_DIR}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/dazzon-tools/studio
    COMPONENT programs OPTIONAL FILES_MATCHING PATTERN "*.html" PATTERN "*.js" PATTERN "*.css"
    PATTERN "*.wasm" PATTERN "*.svg")
endif()

install(EXPORT dazzonTargets NAMESPACE dazzon:: FILE dazzonTargets.cmake
  DESTINATION ${DAZZON_CMAKE_DIR} COMPONENT development)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/dazzonConfig.cmake.in
  ${PROJECT_BINARY_DIR}/dazzonConfig.cmake INSTALL_DESTINATION ${DAZZON_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/dazzonConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/dazzonConfig.cmake ${PROJECT_BINARY_DIR}/dazzonConfigVersion.cmake
  DESTINATION ${DAZZON_CMAKE_DIR} COMPONENT development)

# The pkg-config file locates the prefix from its own place, so it stays
# right in any prefix given at install time (cmake --install --prefix, a
# tree unpacked elsewhere). Under the distribution's /usr (the Debian
# packages) it names /usr itself: pkg-config leaves out only the system
# directories it sees written as such, so clients get a plain -ldazzon, and
# a root unpacked elsewhere is reached through PKG_CONFIG_SYSROOT_DIR.
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(DAZZON_PC_PREFIX /usr)
else()
  file(RELATIVE_PATH _dazzon_pc_back /r/${CMAKE_INSTALL_LIBDIR}/pkgconfig /r)
  string(REGEX REPLACE "/$" "" _dazzon_pc_back "${_dazzon_pc_back}")
  set(DAZZON_PC_PREFIX "\${pcfiledir}/${_dazzon_pc_back}")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/dazzon.pc.in ${PROJECT_BINARY_DIR}/dazzon.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/dazzon.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)

# The udev rule that gives the user at the seat and the group it names
# access to the board's device nodes: under the prefix in lib/udev/rules.d,
# which udev reads under /usr and /usr/local alike (Debian's udev.pc names
# /lib/udev, the same directory on a merged /usr), and only where udev is.
# The Debian package installs it with dh_installudev instead.
option(DAZZON_INSTALL_UDEV_RULE "Install the udev rule of the board's device nodes" ON)
find_package(PkgConfig QUIET)
if(DAZZON_INSTALL_UDEV_RULE)
  if(PKG_CONFIG_FOUND)
    pkg_get_variable(_dazzon_udevdir udev udevdir)
  endif()
  if(_dazzon_udevdir)
    string(REGEX REPLACE "^(/usr)?/" "" _dazzon_udev_relative "${_dazzon_udevdir}")
    set(DAZZON_UDEV_RULES_DIR "${_dazzon_udev_relative}/rules.d" CACHE STRING
      "Where the udev rule goes, relative to the prefix")
    install(FILES ${DAZZON_UDEV_RULE} DESTINATION ${DAZZON_UDEV_RULES_DIR}
      RENAME 60-libdazzon1.rules COMPONENT runtime)
    # Anywhere else udev never reads the rule: say so rather than let the
    # nodes stay root's without a word.
    if(NOT CMAKE_INSTALL_PREFIX MATCHES "^/(usr(/local)?)?/?$" AND NOT IS_ABSOLUTE "${DAZZON_UDEV_RULES_DIR}")
      message(STATUS "the udev rule goes to ${CMAKE_INSTALL_PREFIX}/${DAZZON_UDEV_RULES_DIR}, where "
        "udev does not look: copy it to /etc/udev/rules.d/60-libdazzon1.rules for access without root")
    endif()
  else()
    message(STATUS "udev not found (pkg-config udev): the udev rule is not installed")
  endif()
endif()

# dazzon's bash completion, where bash-completion looks for it by the
# command's name (its completionsdir, relative to its prefix).
set(_dazzon_completions ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
if(PKG_CONFIG_FOUND)
  pkg_get_variable(_dazzon_bc_dir bash-completion completionsdir)
  pkg_get_variable(_dazzon_bc_prefix bash-completion prefix)
  if(_dazzon_bc_dir AND _dazzon_bc_prefix)
    file(RELATIVE_PATH _dazzon_completions ${_dazzon_bc_prefix} ${_dazzon_bc_dir})
  endif()
endif()
if(TARGET dazzon-tool)
  install(FILES ${PROJECT_SOURCE_DIR}/tools/dazzon/completion.bash
    DESTINATION ${_dazzon_completions} RENAME dazzon COMPONENT programs)
endif()

# The manual pages of the installed programs.
include(${CMAKE_CURRENT_LIST_DIR}/DazzonManPages.cmake)

# The Debian packages are built from debian/ by scripts/package.sh.
