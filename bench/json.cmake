find_package(RapidJSON QUIET)
add_executable(bench_json ${CMAKE_CURRENT_LIST_DIR}/bench_json.cpp)
target_link_libraries(bench_json PRIVATE talvane_flowgen talvane_core Qt::Core benchmark::benchmark)
