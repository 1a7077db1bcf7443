find_package(CURL REQUIRED)
find_package(Threads REQUIRED)
add_executable(bench_net ${CMAKE_CURRENT_LIST_DIR}/bench_net.cpp)
target_link_libraries(bench_net PRIVATE talvane_core benchmark::benchmark CURL::libcurl
                      Threads::Threads)
