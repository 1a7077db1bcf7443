# talvane-cli diff and merge of 100,000-node scripts against diff -u and git merge-file on the
# same formatted texts.
add_executable(bench_diff_cli ${CMAKE_CURRENT_LIST_DIR}/bench_diff_cli.cpp)
target_link_libraries(bench_diff_cli PRIVATE talvane_flowgen benchmark::benchmark)
target_compile_definitions(bench_diff_cli PRIVATE TALVANE_CLI="$<TARGET_FILE:talvane-cli>")
add_dependencies(bench_diff_cli talvane-cli)
