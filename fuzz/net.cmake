talvane_add_fuzzer(fuzz_http_reply ${CMAKE_CURRENT_LIST_DIR}/fuzz_http_reply.cpp)
