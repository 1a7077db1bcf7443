# The diff and the merge of two large scripts, against reading the same documents.
add_executable(bench_diff ${CMAKE_CURRENT_LIST_DIR}/bench_diff.cpp)
target_link_libraries(bench_diff PRIVATE talvane_flowgen talvane_core benchmark::benchmark)
