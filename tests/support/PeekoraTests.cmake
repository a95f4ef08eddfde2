# One way to add a GoogleTest program: every test program of tests/ is made by this function.
#
# peekora_add_gtest(NAME SOURCES src... [LIBRARIES lib...] [INCLUDES dir...] [DEFINITIONS def...]
#                   [DEPENDS target...] [TIMEOUT seconds])
#
# The program links GoogleTest with its main, the header-only test support (peekora_test_support)
# and LIBRARIES; its own folder and INCLUDES are on the include path. DEPENDS names targets that
# must be built first (handler libraries, tools the tests run; the shared test media,
# peekora_shared_media, always is); name their files in DEFINITIONS with $<TARGET_FILE:...>, never
# a path written out. Each test becomes one CTest test, named
# without the parameter's printed value (a parameterised suite names its cases with a name
# generator), and may run TIMEOUT seconds (default 300).
function(peekora_add_gtest name)
  cmake_parse_arguments(PARSE_ARGV 1 GTEST "" "TIMEOUT" "SOURCES;LIBRARIES;INCLUDES;DEFINITIONS;DEPENDS")
  if(NOT GTEST_SOURCES)
    message(FATAL_ERROR "peekora_add_gtest(${name}) needs SOURCES")
  endif()
  if(NOT GTEST_TIMEOUT)
    set(GTEST_TIMEOUT 300)
  endif()
  add_executable(${name} ${GTEST_SOURCES})
  target_link_libraries(${name} PRIVATE ${GTEST_LIBRARIES} peekora_test_support GTest::gtest GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${GTEST_INCLUDES})
  if(GTEST_DEFINITIONS)
    target_compile_definitions(${name} PRIVATE ${GTEST_DEFINITIONS})
  endif()
  # The media the tests read is made by the build, before any test program.
  add_dependencies(${name} peekora_shared_media ${GTEST_DEPENDS})
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES PROPERTIES TIMEOUT ${GTEST_TIMEOUT})
endfunction()
