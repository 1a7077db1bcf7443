# Fitting and repainting a 100,000-node flow beside bare graphics items, the overview's cost while
# a node is dragged, and the automatic layout of 1,000 and 10,000 nodes.
add_executable(bench_canvas ${CMAKE_CURRENT_LIST_DIR}/bench_canvas.cpp)
target_link_libraries(bench_canvas PRIVATE talvane_ui talvane_flowgen benchmark::benchmark)
