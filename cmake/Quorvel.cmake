# Helpers shared by every layer's CMakeLists.txt.

set(QUORVEL_WARNINGS -Wall -Wextra -Wpedantic)
if(QUORVEL_WARNINGS_AS_ERRORS)
    list(APPEND QUORVEL_WARNINGS -Werror)
endif()

# quorvel_unity_moc(<target>)
# With AUTOMOC and a unity build, the target's moc output joins its last batch instead of compiling as a unit of its
# own: alone it parsed again the Qt and project headers the batch had parsed already.
function(quorvel_unity_moc target)
    get_target_property(automoc ${target} AUTOMOC)
    get_target_property(unity ${target} UNITY_BUILD)
    if(NOT automoc OR NOT unity)
        return()
    endif()
    get_target_property(autogen_dir ${target} AUTOGEN_BUILD_DIR)
    if(NOT autogen_dir)
        set(autogen_dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen)
    endif()
    set_source_files_properties(${autogen_dir}/mocs_compilation.cpp PROPERTIES HEADER_FILE_ONLY ON)
    set(wrapper ${CMAKE_CURRENT_BINARY_DIR}/${target}_mocs.cpp)
    file(CONFIGURE OUTPUT ${wrapper} CONTENT "#include \"${autogen_dir}/mocs_compilation.cpp\"\n")
    set_source_files_properties(${wrapper} PROPERTIES SKIP_AUTOGEN ON)
    target_sources(${target} PRIVATE ${wrapper})
endfunction()

# quorvel_add_library(<target> SOURCES <files…> [DEPENDS <targets…>])
# A shared library for one layer; includes resolve from the repository root. Shared, so that the shell and the
# plug-in module it loads use one copy of every layer (one font model, one notification centre, one registry).
function(quorvel_add_library target)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
    add_library(${target} SHARED ${ARG_SOURCES})
    # No per-library export macro: every symbol is visible, and objects compile as they did in static layers.
    set_target_properties(${target} PROPERTIES DEFINE_SYMBOL "")
    # A layer must name every library it uses: an unresolved symbol fails its own link, not the plug-in's load.
    # Not in the fuzz build: clang links the sanitizer runtime into executables only, so a layer leaves it open.
    if(NOT QUORVEL_FUZZ)
        target_link_options(${target} PRIVATE -Wl,--no-undefined)
    endif()
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
    target_compile_options(${target} PRIVATE ${QUORVEL_WARNINGS})
    target_link_libraries(${target} PUBLIC ${ARG_DEPENDS})
    quorvel_unity_moc(${target})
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
    quorvel_unity_moc(${target})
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

# quorvel_add_plugin(<target> BUNDLE <name> [OUTPUT_DIRECTORY <dir>] [IDENTIFIER <id>] [VERSION <n>]
#                    [SHORT_VERSION <text>] SOURCES <files…> [DEPENDS <targets…>] [RESOURCES <files…>])
# A plug-in bundle <dir>/<name>.glyphsPlugin (default dir: <build>/plugins, where quorvel-host looks): the MODULE
# library in Contents/Linux, an Info.plist with the given values, the resources in Contents/Resources.
function(quorvel_add_plugin target)
    cmake_parse_arguments(ARG "" "BUNDLE;OUTPUT_DIRECTORY;IDENTIFIER;VERSION;SHORT_VERSION" "SOURCES;DEPENDS;RESOURCES"
                          ${ARGN})
    if(NOT ARG_OUTPUT_DIRECTORY)
        set(ARG_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/plugins)
    endif()
    if(NOT ARG_VERSION)
        set(ARG_VERSION 1)
    endif()
    if(NOT ARG_SHORT_VERSION)
        set(ARG_SHORT_VERSION ${PROJECT_VERSION})
    endif()
    set(contents ${ARG_OUTPUT_DIRECTORY}/${ARG_BUNDLE}.glyphsPlugin/Contents)
    add_library(${target} MODULE ${ARG_SOURCES})
    set_target_properties(${target} PROPERTIES
        OUTPUT_NAME ${ARG_BUNDLE} PREFIX "" LIBRARY_OUTPUT_DIRECTORY ${contents}/Linux)
    target_compile_options(${target} PRIVATE ${QUORVEL_WARNINGS})
    if(NOT QUORVEL_FUZZ)
        target_link_options(${target} PRIVATE -Wl,--no-undefined)
    endif()
    target_link_libraries(${target} PRIVATE ${ARG_DEPENDS})
    quorvel_unity_moc(${target})
    file(GENERATE OUTPUT ${contents}/Info.plist CONTENT "{
CFBundleExecutable = \"${ARG_BUNDLE}.so\";
CFBundleIdentifier = \"${ARG_IDENTIFIER}\";
CFBundleName = \"${ARG_BUNDLE}\";
CFBundleShortVersionString = \"${ARG_SHORT_VERSION}\";
CFBundleVersion = \"${ARG_VERSION}\";
}
")
    if(ARG_RESOURCES)
        add_custom_command(TARGET ${target} POST_BUILD
            COMMAND ${CMAKE_COMMAND} -E make_directory ${contents}/Resources
            COMMAND ${CMAKE_COMMAND} -E copy_if_different ${ARG_RESOURCES} ${contents}/Resources
            VERBATIM)
    endif()
endfunction()
