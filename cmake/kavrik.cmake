# kavrik_glob(OUT ROOT PATTERN dir...) — every file matching PATTERN below
# ROOT/<dir> for each dir, found again whenever the build is configured.
function(kavrik_glob out root pattern)
  set(found_all "")
  foreach(dir IN LISTS ARGN)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${root}/${dir}/${pattern})
    list(APPEND found_all ${found})
  endforeach()
  set(${out} ${found_all} PARENT_SCOPE)
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/compiled_alone.cmake)

# kavrik_unity_guard(TARGET) — the target's sources that a unity batch must
# not hold are compiled alone: those listed in cmake/compiled_alone.cmake, and
# those that set optimisation or floating-point pragmas for the rest of their
# file (the film kernels), so a batch never carries them into the files after
# them. Call it in the folder that defines TARGET (source properties belong
# to a folder).
function(kavrik_unity_guard target)
  get_target_property(sources ${target} SOURCES)
  foreach(source IN LISTS sources)
    if(NOT source MATCHES "\\.cpp$" OR NOT EXISTS ${source})
      continue()
    endif()
    file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${source})
    file(STRINGS ${source} pragmas REGEX "^[ \t]*#[ \t]*pragma[ \t]+(GCC[ \t]+(optimize|target)|STDC|clang[ \t]+(fp|optimize))")
    if(pragmas OR relative IN_LIST KAVRIK_COMPILED_ALONE OR relative MATCHES "${KAVRIK_COMPILED_ALONE_FOLDERS}")
      set_source_files_properties(${source} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
endfunction()

# kavrik_library(NAME DIRS dir... DEPS target...)
# One static library made of every .cpp under the named src/ folders. Files are
# globbed so a new module needs no build edit; src/main/main.cpp is the only
# source kept out (it belongs to the executable).
function(kavrik_library name)
  cmake_parse_arguments(ARG "" "" "DIRS;DEPS" ${ARGN})
  kavrik_glob(sources ${PROJECT_SOURCE_DIR}/src "*.cpp" ${ARG_DIRS})
  list(FILTER sources EXCLUDE REGEX "/src/main/main\\.cpp$")
  if(NOT sources)
    set(stub ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
    if(NOT EXISTS ${stub})
      file(WRITE ${stub} "// no sources yet\n")
    endif()
    set(sources ${stub})
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  kavrik_unity_guard(${name})
  set_property(GLOBAL APPEND PROPERTY KAVRIK_LIBRARIES ${name})
  set_property(GLOBAL PROPERTY KAVRIK_DIRS_${name} "${ARG_DIRS}")
endfunction()

# kavrik_tests(NAME LIBS lib... [ALONE pattern...]) — one GoogleTest binary
# made of every *_test.cpp under tests/<dir>/ for the library's folders. Its
# tests carry the label NAME without "kavrik_" and "_tests" (e2e, window,
# ...). The tests ALONE names (GoogleTest filter patterns) run with no other
# test beside them: on a machine of two cores, a hand on the live window
# times a double-click by the window's frames, which other tests starve.
function(kavrik_tests name)
  cmake_parse_arguments(ARG "" "" "DIRS;LIBS;ALONE" ${ARGN})
  kavrik_glob(sources ${PROJECT_SOURCE_DIR}/tests "*.cpp" ${ARG_DIRS})
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} kavrik_memory kavrik_testing GTest::gtest GTest::gmock)
  target_compile_definitions(${name} PRIVATE
    KAVRIK_TEST_DATA="${PROJECT_SOURCE_DIR}/tests/data"
    KAVRIK_EXE="$<TARGET_FILE:kavrik>")
  kavrik_unity_guard(${name})
  string(REGEX REPLACE "^kavrik_(.*)_tests$" "\\1" label ${name})
  if(ARG_ALONE)
    list(JOIN ARG_ALONE ":" alone)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_FILTER "-${alone}" PROPERTIES TIMEOUT 600 LABELS ${label})
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_FILTER "${alone}"
                         PROPERTIES TIMEOUT 600 LABELS ${label} RUN_SERIAL TRUE)
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600 LABELS ${label})
  endif()
endfunction()

# kavrik_bench(NAME DIRS dir... LIBS lib...) — one Google Benchmark binary
# made of every .cpp under bench/<dir>/.
function(kavrik_bench name)
  cmake_parse_arguments(ARG "" "" "DIRS;LIBS" ${ARGN})
  kavrik_glob(sources ${PROJECT_SOURCE_DIR}/bench "*.cpp" ${ARG_DIRS})
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/bench ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} kavrik_memory benchmark::benchmark_main)
  target_compile_definitions(${name} PRIVATE KAVRIK_TEST_DATA="${PROJECT_SOURCE_DIR}/tests/data")
  kavrik_unity_guard(${name})
endfunction()
