target_link_libraries(test_${name} PRIVATE cvhttptext)
target_compile_definitions(test_${name} PRIVATE CV_HTTP_CORPUS_DIR="${CMAKE_SOURCE_DIR}/fuzz/corpus/http")
target_sources(test_${name} PRIVATE ${CMAKE_SOURCE_DIR}/fuzz/http_fuzz.cpp)
target_compile_definitions(test_${name} PRIVATE CV_FUZZ_NO_MAIN=1)
