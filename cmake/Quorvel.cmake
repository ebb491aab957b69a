# Helpers shared by every layer's CMakeLists.txt.

set(QUORVEL_WARNINGS -Wall -Wextra -Wpedantic)
if(QUORVEL_WARNINGS_AS_ERRORS)
    list(APPEND QUORVEL_WARNINGS -Werror)
endif()

# quorvel_add_library(<target> SOURCES <files…> [DEPENDS <targets…>])
# A static library for one layer; includes resolve from the repository root.
function(quorvel_add_library target)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
    add_library(${target} STATIC ${ARG_SOURCES})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
    target_compile_options(${target} PRIVATE ${QUORVEL_WARNINGS})
    target_link_libraries(${target} PUBLIC ${ARG_DEPENDS})
endfunction()

# quorvel_add_tests(<target> SOURCES <files…> [DEPENDS <targets…>] [QT])
# One GoogleTest executable per layer, discovered by CTest. QT runs it on the offscreen platform.
function(quorvel_add_tests target)
    if(NOT QUORVEL_BUILD_TESTS)
        return()
    endif()
    cmake_parse_arguments(ARG "QT" "" "SOURCES;DEPENDS" ${ARGN})
    add_executable(${target} ${ARG_SOURCES})
    target_compile_options(${target} PRIVATE ${QUORVEL_WARNINGS})
    target_link_libraries(${target} PRIVATE ${ARG_DEPENDS} quorvel-testing GTest::gtest GTest::gmock GTest::gtest_main)
    set(env "")
    if(ARG_QT)
        set(env "QT_QPA_PLATFORM=offscreen")
    endif()
    gtest_discover_tests(${target}
        DISCOVERY_TIMEOUT 60
        PROPERTIES ENVIRONMENT "${env}")
endfunction()

# quorvel_add_layer(<name> [DEPENDS <targets…>] [PRIVATE_DEPENDS <targets…>] [TEST_DEPENDS <targets…>] [QT])
# The usual layer: library quorvel-<name> from the folder's *.cpp (subfolders other than tests/ and nested layers),
# and test executable quorvel-<name>-tests from tests/*.cpp. Header-only folders give an INTERFACE library.
# PRIVATE_DEPENDS are linked but their headers stay inside the layer (libgit2 below git/).
function(quorvel_add_layer name)
    cmake_parse_arguments(ARG "QT" "" "DEPENDS;PRIVATE_DEPENDS;TEST_DEPENDS" ${ARGN})
    set(target quorvel-${name})
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    list(FILTER sources EXCLUDE REGEX "/tests/")
    # A subfolder with a CMakeLists.txt of its own is another layer (host/shell inside host).
    file(GLOB_RECURSE nested_lists ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
    foreach(nested IN LISTS nested_lists)
        get_filename_component(nested_dir ${nested} DIRECTORY)
        list(FILTER sources EXCLUDE REGEX "^${nested_dir}/")
    endforeach()
    if(sources)
        quorvel_add_library(${target} SOURCES ${sources} DEPENDS ${ARG_DEPENDS})
        target_link_libraries(${target} PRIVATE ${ARG_PRIVATE_DEPENDS})
    else()
        add_library(${target} INTERFACE)
        target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR})
        target_link_libraries(${target} INTERFACE ${ARG_DEPENDS})
    endif()
    file(GLOB_RECURSE test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
    if(test_sources)
        if(ARG_QT)
            quorvel_add_tests(${target}-tests SOURCES ${test_sources} DEPENDS ${target} ${ARG_TEST_DEPENDS} QT)
        else()
            quorvel_add_tests(${target}-tests SOURCES ${test_sources} DEPENDS ${target} ${ARG_TEST_DEPENDS})
        endif()
    endif()
endfunction()
