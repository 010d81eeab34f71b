# How programs and tests are declared.

enable_testing()
include(GoogleTest)
find_package(GTest REQUIRED)

# larkmoor_program(<target> <source>...)
# A shipped program: lands in bin/ and is installed.
function(larkmoor_program target)
    add_executable(${target} ${ARGN})
    set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
    install(TARGETS ${target})
endfunction()

# larkmoor_tool(<target> <source>...)
# A program for development only: lands in tools/.
function(larkmoor_tool target)
    add_executable(${target} ${ARGN})
    set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tools)
endfunction()

# larkmoor_test(<target> [SYSTEM] SOURCES <source>... LIBRARIES <target>...)
# A GoogleTest program in tools/, run by ctest. A SYSTEM one needs daemons or peers: a test under
# tests/system/ starts those in its sandbox and runs it there. A library that brings its own main()
# takes precedence over GoogleTest's.
function(larkmoor_test target)
    cmake_parse_arguments(ARG "SYSTEM" "" "SOURCES;LIBRARIES" ${ARGN})
    larkmoor_tool(${target} ${ARG_SOURCES})
    target_link_libraries(${target} PRIVATE ${ARG_LIBRARIES} GTest::gmock GTest::gtest_main)
    # Optimising test bodies only costs build time.
    target_compile_options(${target} PRIVATE -O0)
    if(NOT ARG_SYSTEM)
        gtest_discover_tests(${target} TEST_PREFIX "${target}." DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
            NO_PRETTY_VALUES PROPERTIES TIMEOUT 120)
    endif()
endfunction()
