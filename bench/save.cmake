# The editor's Save against RapidJSON writing the same document and putting it on disk the same
# way (temporary file, sync, rename, folder sync), with the heap each holds at its peak.
add_executable(bench_save ${CMAKE_CURRENT_LIST_DIR}/bench_save.cpp)
target_link_libraries(bench_save PRIVATE talvane_app talvane_flowgen benchmark::benchmark)
