# A node's first paint for ordinary and hostile descriptions.
add_executable(bench_caption ${CMAKE_CURRENT_LIST_DIR}/bench_caption.cpp)
target_link_libraries(bench_caption PRIVATE talvane_ui benchmark::benchmark)
