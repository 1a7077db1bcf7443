# Peak memory of talvane-cli format on a script of about 100 MB, against a RapidJSON program
# doing the same parse and indented write.
add_executable(bench_format ${CMAKE_CURRENT_LIST_DIR}/bench_format.cpp)
target_link_libraries(bench_format PRIVATE talvane_flowgen benchmark::benchmark)
target_compile_definitions(bench_format PRIVATE TALVANE_CLI="$<TARGET_FILE:talvane-cli>")
add_dependencies(bench_format talvane-cli)
