# Every module is a static library whose public include directory holds only
# links to its own folders.  A target therefore sees the headers of exactly the
# modules it links, and an include that points the wrong way fails to compile.
#
#   cargorun_module(NAME platform_core DIRS platform/core
#                   SOURCES a.cpp b.cpp DEPS other_module ...)
set(CARGORUN_INCLUDE_STAGE ${CMAKE_BINARY_DIR}/include-stage)

function(cargorun_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic
                         -Wno-missing-field-initializers)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wshadow=local)
  endif()
  if(EMSCRIPTEN)
    # EM_ASM's JavaScript names its arguments $0, $1, ... and may take none.
    target_compile_options(${target} PRIVATE -Wno-dollar-in-identifier-extension
                           -Wno-gnu-zero-variadic-macro-arguments)
  endif()
  if(CARGORUN_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

function(cargorun_module)
  cmake_parse_arguments(M "" "NAME" "DIRS;SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  set(stage ${CARGORUN_INCLUDE_STAGE}/${M_NAME})
  foreach(dir ${M_DIRS})
    get_filename_component(link_parent ${stage}/${dir} DIRECTORY)
    file(MAKE_DIRECTORY ${link_parent})
    if(NOT EXISTS ${stage}/${dir})
      file(CREATE_LINK ${CMAKE_SOURCE_DIR}/src/${dir} ${stage}/${dir} SYMBOLIC)
    endif()
  endforeach()
  add_library(${M_NAME} STATIC ${M_SOURCES})
  target_include_directories(${M_NAME} PUBLIC ${stage})
  target_link_libraries(${M_NAME} PUBLIC ${M_DEPS} PRIVATE ${M_PRIVATE_DEPS})
  cargorun_warnings(${M_NAME})
endfunction()

# cargorun_load_at_run_time(target library_target [PUBLIC])
# The desktop build compiles against `library_target`'s headers and opens the
# library itself when first needed (platform/core/shared_library.h), so a
# headless run never maps it; the browser build links it.
function(cargorun_load_at_run_time target library)
  set(scope PRIVATE)
  if(ARGN)
    set(scope ${ARGN})
  endif()
  if(EMSCRIPTEN)
    target_link_libraries(${target} ${scope} ${library})
  else()
    target_include_directories(${target} SYSTEM ${scope}
                               $<TARGET_PROPERTY:${library},INTERFACE_INCLUDE_DIRECTORIES>)
    target_compile_options(${target} ${scope}
                           $<TARGET_PROPERTY:${library},INTERFACE_COMPILE_OPTIONS>)
  endif()
endfunction()

# cargorun_test(NAME core_tests SOURCES ... DEPS ...)
function(cargorun_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES;DEPS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${T_NAME} PRIVATE CARGORUN_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  cargorun_warnings(${T_NAME})
  # No CARGORUN_DATA here: tests hand the engine the source assets themselves
  # (tests/support/source_assets.h), so a binary started by hand runs as under ctest.
  gtest_discover_tests(${T_NAME} DISCOVERY_TIMEOUT 60)
endfunction()
