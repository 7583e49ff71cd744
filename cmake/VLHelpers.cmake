# vl_library(NAME DIR [DEPS ...]): one static library made of every .cpp in DIR.
function(vl_library name dir)
  file(GLOB _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp)
  if(_srcs)
    add_library(${name} STATIC ${_srcs})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    if(ARGN)
      target_link_libraries(${name} PUBLIC ${ARGN})
    endif()
  else()
    # A layer with headers only (or none yet) still carries its dependencies.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    if(ARGN)
      target_link_libraries(${name} INTERFACE ${ARGN})
    endif()
  endif()
endfunction()

# vl_tests(DIR [DEPS ...]): every *_test.cpp in DIR becomes its own test program,
# registered with CTest case by case.
function(vl_tests dir)
  file(GLOB _tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*_test.cpp)
  foreach(_t ${_tests})
    get_filename_component(_n ${_t} NAME_WE)
    set(_target ${dir}_${_n})
    string(REPLACE "/" "_" _target ${_target})
    add_executable(${_target} ${_t})
    target_include_directories(${_target} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
    # Where the tests' helper scripts live, independent of how __FILE__ is spelt
    # (a compiler cache or a prefix map makes it relative).
    target_compile_definitions(${_target} PRIVATE VL_TESTS_DIR="${PROJECT_SOURCE_DIR}/tests")
    target_link_libraries(${_target} PRIVATE ${ARGN} GTest::gtest GTest::gmock GTest::gtest_main)
    gtest_discover_tests(${_target} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "${dir}")
  endforeach()
endfunction()

# vl_bench(NAME SOURCE [DEPS ...]): a Google Benchmark program.
function(vl_bench name src)
  add_executable(${name} ${src})
  target_link_libraries(${name} PRIVATE ${ARGN} benchmark::benchmark benchmark::benchmark_main)
  # The tests' helpers (temporary folders, the raw client) serve the benchmarks too.
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
endfunction()
