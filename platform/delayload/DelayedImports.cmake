# Delayed imports: a module links a set of shared libraries without loading them when it is
# loaded; each library is loaded the first time one of its functions is called. A thumbnail that
# the second-level cache answers then never loads FFmpeg's decoders and the hundred-odd libraries
# behind them. Entries are written for x86-64 ELF; elsewhere the libraries are linked as usual.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64)$")
  set(peekora_delay_load_default ON)
else()
  set(peekora_delay_load_default OFF)
endif()
option(PEEKORA_DELAY_LOAD "Load FFmpeg and cairo when first called, not at start" ${peekora_delay_load_default})
if(PEEKORA_DELAY_LOAD)
  enable_language(ASM)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
endif()

# peekora_add_delayed_imports(NAME PACKAGE target LIBRARIES file... [DEPENDS target...]): NAME is
# a static library that gives the functions of the LIBRARIES (full paths, as pkg_check_modules
# lists them in <prefix>_LINK_LIBRARIES; each needs a SONAME) with the include folders of the
# PACKAGE target, the libraries loaded when first called. DEPENDS names targets that build them.
# Without PEEKORA_DELAY_LOAD it is the PACKAGE target itself.
function(peekora_add_delayed_imports name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "PACKAGE" "LIBRARIES;DEPENDS")
  # delayed/NAME.h: PEEKORA_IMPORTED_FUNCTION(NAME, function), the function's address in its own
  # library, for an address handed to a library that may outlive the module (`&function` names
  # the module's own entry, which goes away with the module).
  set(out ${CMAKE_CURRENT_BINARY_DIR}/delayed)
  if(PEEKORA_DELAY_LOAD)
    set(lookup "extern \"C\" __attribute__((visibility(\"hidden\"))) void* peekora_delayed_${name}_target(const char* function);
#define PEEKORA_IMPORTED_FUNCTION_${name}(function) \\
    reinterpret_cast<decltype(&function)>(peekora_delayed_${name}_target(#function))")
  else()
    set(lookup "#define PEEKORA_IMPORTED_FUNCTION_${name}(function) (&function)")
  endif()
  file(CONFIGURE OUTPUT ${out}/${name}.h CONTENT "// The functions of the set ${name}: written by DelayedImports.cmake.
#pragma once

${lookup}
#ifndef PEEKORA_IMPORTED_FUNCTION
#define PEEKORA_IMPORTED_FUNCTION(set, function) PEEKORA_IMPORTED_FUNCTION_##set(function)
#endif
")
  if(NOT PEEKORA_DELAY_LOAD)
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE ${arg_PACKAGE})
    target_include_directories(${name} INTERFACE ${CMAKE_CURRENT_BINARY_DIR})
    return()
  endif()
  set(script ${PEEKORA_DELAYLOAD_DIR}/make_delayed_imports.py)
  add_custom_command(OUTPUT ${out}/${name}.S ${out}/${name}.cpp
    COMMAND Python3::Interpreter ${script} ${name} ${out} ${arg_LIBRARIES}
    DEPENDS ${script} ${arg_LIBRARIES} ${arg_DEPENDS}
    COMMENT "Writing the delayed imports of ${name}")
  add_library(${name} STATIC ${out}/${name}.S ${out}/${name}.cpp ${PEEKORA_DELAYLOAD_DIR}/DelayedImports.cpp)
  target_include_directories(${name} PRIVATE ${PEEKORA_DELAYLOAD_DIR} PUBLIC ${CMAKE_CURRENT_BINARY_DIR})
  get_target_property(includes ${arg_PACKAGE} INTERFACE_INCLUDE_DIRECTORIES)
  if(includes)
    target_include_directories(${name} SYSTEM INTERFACE ${includes})
  endif()
  target_link_libraries(${name} INTERFACE ${CMAKE_DL_LIBS})
  set_property(GLOBAL APPEND PROPERTY PEEKORA_DELAYED_LIBRARIES ${arg_LIBRARIES})
  set_target_properties(${name} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
endfunction()
set(PEEKORA_DELAYLOAD_DIR ${CMAKE_CURRENT_LIST_DIR})

# peekora_delayed_package_depends(OUT): the Debian dependencies of the delayed libraries (which
# dpkg-shlibdeps cannot see, as no module names them as needed), from the installed packages'
# shlibs files, as dpkg-shlibdeps would write them: "libavcodec59 (>= 7:5.1), ...".
function(peekora_delayed_package_depends out)
  get_property(libraries GLOBAL PROPERTY PEEKORA_DELAYED_LIBRARIES)
  file(GLOB shlibs_files /var/lib/dpkg/info/*.shlibs)
  set(depends "")
  foreach(library IN LISTS libraries)
    if(NOT EXISTS ${library})  # a library of this build (a test's), not a package's
      continue()
    endif()
    execute_process(COMMAND objdump -p ${library} OUTPUT_VARIABLE dump ERROR_QUIET)
    string(REGEX MATCH "SONAME +([^\n]+)\.so\.([0-9]+)" found "${dump}")
    if(NOT found)
      continue()
    endif()
    set(key "${CMAKE_MATCH_1} ${CMAKE_MATCH_2} ")
    string(LENGTH "${key}" key_length)
    foreach(shlibs IN LISTS shlibs_files)
      file(STRINGS ${shlibs} lines)
      foreach(line IN LISTS lines)
        string(FIND "${line}" "${key}" at)
        if(at EQUAL 0)
          string(SUBSTRING "${line}" ${key_length} -1 dependency)
          list(APPEND depends "${dependency}")
        endif()
      endforeach()
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES depends)
  list(JOIN depends ", " depends)
  set(${out} "${depends}" PARENT_SCOPE)
endfunction()
