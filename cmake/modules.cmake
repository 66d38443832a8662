# Each module is a static library made of every .cpp under its folder, so adding a file needs no
# CMake edit. A module's extra dependencies are named in its own CMakeLists.txt.
# Sub-folders named after EXCLUDE are modules of their own and are left out.
function(orvalith_module name dir)
  cmake_parse_arguments(M "" "" "EXCLUDE" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
  foreach(ex ${M_EXCLUDE})
    list(FILTER srcs EXCLUDE REGEX "^${dir}/${ex}/")
  endforeach()
  if(NOT srcs)
    add_library(orvalith_${name} INTERFACE)
    target_include_directories(orvalith_${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    return()
  endif()
  add_library(orvalith_${name} STATIC ${srcs})
  target_include_directories(orvalith_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
endfunction()

# One GoogleTest binary per folder under tests/ (tests/core -> test_core), linked to the libs given.
function(orvalith_tests name)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(test_${name} ${srcs})
  target_link_libraries(test_${name} PRIVATE ${ARGN} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(test_${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_compile_definitions(test_${name} PRIVATE
    ORVALITH_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/data"
    ORVALITH_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    ORVALITH_BINARY="$<TARGET_FILE:orvalith>")
  add_dependencies(test_${name} orvalith)
  gtest_discover_tests(test_${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "SDL_AUDIODRIVER=dummy;SDL_VIDEODRIVER=offscreen")
endfunction()

# Links a module to others whether or not it has sources yet.
function(orvalith_link name)
  get_target_property(type orvalith_${name} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_link_libraries(orvalith_${name} INTERFACE ${ARGN})
  else()
    target_link_libraries(orvalith_${name} PUBLIC ${ARGN})
  endif()
endfunction()
