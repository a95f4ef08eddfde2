# Fuzz targets for the parsers of file bytes, built one of two ways:
#  - PEEKORA_FUZZ=ON with Clang: libFuzzer programs, with the whole build instrumented for
#    coverage, AddressSanitizer and UndefinedBehaviorSanitizer. Build only the fuzz targets in such
#    a build folder (the handler libraries, linked with --no-undefined, do not link against the
#    static sanitizer runtime), then run one on a folder: an empty folder is filled with the
#    target's seeds.
#  - otherwise: plain programs that replay the files named on their command line (a crash
#    corpus) and, under CTest, run their seeds and a fixed series of seeded mutations of them.
option(PEEKORA_FUZZ "Build the fuzz targets as libFuzzer programs (Clang only)" OFF)

set(PEEKORA_LIBFUZZER OFF)
if(PEEKORA_FUZZ)
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    set(PEEKORA_LIBFUZZER ON)
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
  else()
    message(WARNING "PEEKORA_FUZZ needs Clang; the fuzz targets build as plain programs")
  endif()
endif()

set(PEEKORA_FUZZ_SUPPORT_DIR ${CMAKE_CURRENT_LIST_DIR})

# peekora_add_fuzz_target(NAME SOURCES src... [LIBRARIES lib...] [INCLUDES dir...] [ROUNDS n])
# NAME is both the program and its CTest test. ROUNDS is the number of seeded mutations the
# test runs (default 3000).
function(peekora_add_fuzz_target name)
  cmake_parse_arguments(PARSE_ARGV 1 FUZZ "" "ROUNDS" "SOURCES;LIBRARIES;INCLUDES")
  if(NOT FUZZ_SOURCES)
    message(FATAL_ERROR "peekora_add_fuzz_target(${name}) needs SOURCES")
  endif()
  if(NOT FUZZ_ROUNDS)
    set(FUZZ_ROUNDS 3000)
  endif()
  add_executable(${name} ${FUZZ_SOURCES} ${PEEKORA_FUZZ_SUPPORT_DIR}/FuzzReplayMain.cpp)
  target_include_directories(${name} PRIVATE ${PEEKORA_FUZZ_SUPPORT_DIR} ${FUZZ_INCLUDES})
  target_link_libraries(${name} PRIVATE ${FUZZ_LIBRARIES})
  if(PEEKORA_LIBFUZZER)
    target_compile_definitions(${name} PRIVATE PEEKORA_LIBFUZZER)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  else()
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES LABELS fuzz TIMEOUT 600 ENVIRONMENT
                         "PEEKORA_ROOT=${CMAKE_CURRENT_BINARY_DIR}/${name}-root;PEEKORA_FUZZ_ROUNDS=${FUZZ_ROUNDS}")
  endif()
endfunction()
