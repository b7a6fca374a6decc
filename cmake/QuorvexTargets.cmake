# Shared settings for every target of ours: warnings as errors, sanitizers, include root.

set(QUORVEX_WARNINGS -Wall -Wextra -Werror)

if(QUORVEX_SANITIZE STREQUAL "address")
  set(QUORVEX_SAN_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
elseif(QUORVEX_SANITIZE STREQUAL "thread")
  set(QUORVEX_SAN_FLAGS -fsanitize=thread -fno-omit-frame-pointer)
elseif(NOT QUORVEX_SANITIZE STREQUAL "none")
  message(FATAL_ERROR "QUORVEX_SANITIZE must be none, address or thread")
endif()

function(quorvex_target_defaults tgt)
  target_compile_options(${tgt} PRIVATE ${QUORVEX_WARNINGS} ${QUORVEX_SAN_FLAGS})
  target_link_options(${tgt} PRIVATE ${QUORVEX_SAN_FLAGS})
  target_include_directories(${tgt} PUBLIC ${PROJECT_SOURCE_DIR})
endfunction()

# quorvex_library(name [SHARED] SOURCES ... LIBS ...)
function(quorvex_library name)
  cmake_parse_arguments(A "SHARED" "" "SOURCES;LIBS" ${ARGN})
  if(A_SHARED)
    add_library(${name} SHARED ${A_SOURCES})
  else()
    add_library(${name} STATIC ${A_SOURCES})
  endif()
  quorvex_target_defaults(${name})
  target_link_libraries(${name} PUBLIC ${A_LIBS})
endfunction()

# quorvex_program(name SOURCES ... LIBS ...)
function(quorvex_program name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  quorvex_target_defaults(${name})
  target_link_libraries(${name} PRIVATE ${A_LIBS})
endfunction()

# Sanitizer options of every test and fuzz run (see quorvex_test for the TLS flag).
set(QUORVEX_ASAN_OPTIONS "detect_leaks=1:intercept_tls_get_addr=0")

# quorvex_test(name SOURCES ... LIBS ... [LABELS ...] [THREADED] [TIMEOUT s])
# THREADED tests also run in the ThreadSanitizer build; in that build nothing else is built.
function(quorvex_test name)
  cmake_parse_arguments(A "THREADED" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  find_package(GTest REQUIRED)
  if(QUORVEX_SANITIZE STREQUAL "thread" AND NOT A_THREADED)
    # Defined (so that directories may refer to it) but neither built nor run under TSan.
    add_executable(${name} EXCLUDE_FROM_ALL ${A_SOURCES})
    quorvex_target_defaults(${name})
    target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
    return()
  endif()
  add_executable(${name} ${A_SOURCES})
  quorvex_target_defaults(${name})
  target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  add_test(NAME ${name} COMMAND ${name})
  set(labels ${A_LABELS})
  if(A_THREADED)
    list(APPEND labels threaded)
    add_dependencies(threaded_tests ${name})
  endif()
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 300)
  endif()
  # intercept_tls_get_addr=0: the sanitizer runtime (clang 14) takes a dynamic-TLS block that
  # happens to sit at a certain page offset for an old glibc layout, and LeakSanitizer's tracer
  # then crashes at exit after a passing run. libquorctl.so is loaded at run time and has
  # thread-local state, so any test that loads it can meet this; leaks are still checked.
  set_tests_properties(${name} PROPERTIES LABELS "${labels}" TIMEOUT ${A_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ASAN_OPTIONS=${QUORVEX_ASAN_OPTIONS};UBSAN_OPTIONS=print_stacktrace=1")
endfunction()

# Adds each listed subdirectory, in order. Every folder named must have its CMakeLists.txt: a
# misspelt or missing folder stops the configuration instead of leaving its targets out. Folders
# still to come are listed once they exist.
function(quorvex_subdirs)
  foreach(d ${ARGN})
    if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${d}/CMakeLists.txt)
      message(FATAL_ERROR "quorvex_subdirs: ${CMAKE_CURRENT_SOURCE_DIR}/${d} has no CMakeLists.txt")
    endif()
    add_subdirectory(${d})
  endforeach()
endfunction()
