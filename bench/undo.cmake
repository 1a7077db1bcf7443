# The edit history and find on a 10,000-node script, against writing the whole document once.
add_executable(bench_undo ${CMAKE_CURRENT_LIST_DIR}/bench_undo.cpp)
target_link_libraries(bench_undo PRIVATE talvane_app talvane_flowgen benchmark::benchmark)
