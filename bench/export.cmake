# talvane-cli export of a 10,000-node script to SVG, against neato -n2 -Tsvg of the same graph.
add_executable(bench_export ${CMAKE_CURRENT_LIST_DIR}/bench_export.cpp)
target_link_libraries(bench_export PRIVATE talvane_flowgen talvane_core benchmark::benchmark)
target_compile_definitions(bench_export PRIVATE TALVANE_CLI="$<TARGET_FILE:talvane-cli>")
add_dependencies(bench_export talvane-cli)
