# Small helpers shared by the project's CMakeLists files.

# orbisan_library(<name> <dir> [FILES <files...>] [EXCLUDE <files...>] [LINKS <targets...>])
# A static library of every .cpp in <dir>, or of the FILES named (relative to <dir>), less those
# named in EXCLUDE.
function(orbisan_library name dir)
    cmake_parse_arguments(ARG "" "" "FILES;EXCLUDE;LINKS" ${ARGN})
    if(ARG_FILES)
        list(TRANSFORM ARG_FILES PREPEND "${dir}/" OUTPUT_VARIABLE _src)
    else()
        file(GLOB _src CONFIGURE_DEPENDS "${dir}/*.cpp")
    endif()
    if(ARG_EXCLUDE)
        list(TRANSFORM ARG_EXCLUDE PREPEND "${dir}/")
        list(REMOVE_ITEM _src ${ARG_EXCLUDE})
    endif()
    add_library(${name} STATIC ${_src})
    target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}")
    target_link_libraries(${name} PUBLIC ${ARG_LINKS})
    target_compile_options(${name} PRIVATE ${ORBISAN_WARNINGS})
endfunction()

# orbisan_discover_tests(<exe> <label>)
# Registers the GoogleTest cases of <exe> with CTest under <label>. Executables named
# <label>_threads* also get the label "threads": they run in the ThreadSanitizer pass.
# gtest_discover_tests passes only one label through, so an include file that runs after the
# discovered tests are defined sets both.
# A cross build runs its programs in an emulator (Wine), where every start costs a second or
# more: there each executable is one CTest test that runs all its cases.
function(orbisan_discover_tests exe label)
    if(CMAKE_CROSSCOMPILING)
        set(_labels ${label})
        if(exe MATCHES "^${label}_threads")
            list(APPEND _labels threads)
        endif()
        add_test(NAME ${exe} COMMAND ${exe})
        set_tests_properties(${exe} PROPERTIES LABELS "${_labels}")
        return()
    endif()
    gtest_discover_tests(${exe} DISCOVERY_TIMEOUT 120 PROPERTIES LABELS ${label})
    if(exe MATCHES "^${label}_threads")
        set(_labels_file "${CMAKE_CURRENT_BINARY_DIR}/${exe}_labels.cmake")
        file(WRITE "${_labels_file}"
             "if(DEFINED ${exe}_TESTS)\n"
             "  set_tests_properties(\${${exe}_TESTS} PROPERTIES LABELS \"${label};threads\")\n"
             "endif()\n")
        set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${_labels_file}")
    endif()
endfunction()

# orbisan_tests(<prefix> <dir> [LINKS <targets...>])
# One GoogleTest executable per test_*.cpp in <dir>, named <prefix>_<stem>, registered with CTest.
function(orbisan_tests prefix dir)
    cmake_parse_arguments(ARG "" "" "LINKS" ${ARGN})
    file(GLOB _tests CONFIGURE_DEPENDS "${dir}/test_*.cpp")
    foreach(_t ${_tests})
        get_filename_component(_stem "${_t}" NAME_WE)
        string(REGEX REPLACE "^test_" "" _stem "${_stem}")
        set(_exe "${prefix}_${_stem}")
        add_executable(${_exe} "${_t}")
        target_link_libraries(${_exe} PRIVATE ${ARG_LINKS} orbisan_test_support GTest::gtest GTest::gmock)
        target_compile_options(${_exe} PRIVATE ${ORBISAN_WARNINGS})
        orbisan_discover_tests(${_exe} ${prefix})
    endforeach()
endfunction()

# orbisan_benchmarks(<dir> [LINKS <targets...>])
# One Google Benchmark executable per bench_*.cpp in <dir>.
function(orbisan_benchmarks dir)
    cmake_parse_arguments(ARG "" "" "LINKS" ${ARGN})
    file(GLOB _benches CONFIGURE_DEPENDS "${dir}/bench_*.cpp")
    foreach(_b ${_benches})
        get_filename_component(_stem "${_b}" NAME_WE)
        add_executable(${_stem} "${_b}")
        target_link_libraries(${_stem} PRIVATE ${ARG_LINKS} benchmark::benchmark benchmark::benchmark_main)
        target_compile_options(${_stem} PRIVATE ${ORBISAN_WARNINGS})
    endforeach()
endfunction()
