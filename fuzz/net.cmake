talvane_add_fuzzer(fuzz_http_reply ${CMAKE_CURRENT_LIST_DIR}/fuzz_http_reply.cpp)
# fuzz/run starts each target from the top of the build folder.
set_target_properties(fuzz_http_reply PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
