add_executable(bench_lint ${CMAKE_CURRENT_LIST_DIR}/bench_lint.cpp)
target_link_libraries(bench_lint PRIVATE talvane_flowgen talvane_core benchmark::benchmark)
