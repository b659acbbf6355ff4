# SPDX-License-Identifier: MIT
# The call and hostile driver fuzz targets without libFuzzer: their seed
# corpora and the inputs kept from findings replay as ordinary tests.
foreach(name public_calls hostile_driver)
  add_executable(${name}_replay ${PROJECT_SOURCE_DIR}/fuzz/${name}_fuzz.cpp
                                ${PROJECT_SOURCE_DIR}/fuzz/replay_main.cpp)
  target_link_libraries(${name}_replay PRIVATE dazzon_static vboard_inproc)
  target_include_directories(${name}_replay PRIVATE ${PROJECT_SOURCE_DIR}/lib
    ${PROJECT_SOURCE_DIR}/sim ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR}/fuzz)
  add_test(NAME ${name}_fuzz_inputs
           COMMAND ${name}_replay ${PROJECT_SOURCE_DIR}/tests/data/${name}_regressions
                   ${PROJECT_SOURCE_DIR}/fuzz/corpus_${name})
  set_tests_properties(${name}_fuzz_inputs PROPERTIES TIMEOUT 120)
endforeach()
