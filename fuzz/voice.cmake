talvane_add_fuzzer(fuzz_wav ${CMAKE_CURRENT_LIST_DIR}/fuzz_wav.cpp)
# fuzz/run starts every target from the top of the build tree.
set_target_properties(fuzz_wav PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
