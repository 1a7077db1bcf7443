# Opening, moving and clicking in a large diagram, against bare graphics items of the same layout.
add_executable(bench_scene ${CMAKE_CURRENT_LIST_DIR}/bench_scene.cpp)
target_link_libraries(bench_scene PRIVATE talvane_ui talvane_flowgen benchmark::benchmark)
