# The fuzz target's entry is replayed over its corpus by the tests.
target_sources(test_${name} PRIVATE ${CMAKE_SOURCE_DIR}/fuzz/xbm_fuzz.cpp)
target_compile_definitions(test_${name} PRIVATE CV_FUZZ_LIB_DIR="${CV_LIB_DIR}"
  CV_FUZZ_CORPUS_DIR="${CMAKE_SOURCE_DIR}/fuzz/corpus/xbm")
# The decode command of cvhost is run as a person would run it.
add_dependencies(test_${name} cvhost)
target_compile_definitions(test_${name} PRIVATE CV_CVHOST="$<TARGET_FILE:cvhost>"
  CV_CROSSCOMPILING=$<BOOL:${CMAKE_CROSSCOMPILING}>)
