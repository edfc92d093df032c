target_link_libraries(test_${name} PRIVATE cvhttptext)
# The fetch command of cvhost is run as a person would run it.
add_dependencies(test_${name} cvhost)
target_compile_definitions(test_${name} PRIVATE CV_CVHOST="$<TARGET_FILE:cvhost>"
  CV_CROSSCOMPILING=$<BOOL:${CMAKE_CROSSCOMPILING}>)
# The reply fuzz target's entry, replayed over its corpus.
target_sources(test_${name} PRIVATE ${CMAKE_SOURCE_DIR}/fuzz/httpreply_fuzz.cpp ${CMAKE_SOURCE_DIR}/fuzz/loopback_peer.cpp)
target_compile_definitions(test_${name} PRIVATE CV_FUZZ_NO_MAIN=1 CV_FUZZ_LIB_DIR="${CV_LIB_DIR}"
  CV_FUZZ_CORPUS_DIR="${CMAKE_SOURCE_DIR}/fuzz/corpus/httpreply")
