# The CMYK and YCCK fixtures are written with the compress API of the same
# libjpeg the codec uses.
target_link_libraries(test_${name} PRIVATE cvjpeglib)
# The fuzz target's entry, replayed over its corpus.
target_sources(test_${name} PRIVATE ${CMAKE_SOURCE_DIR}/fuzz/jpeg_fuzz.cpp)
target_compile_definitions(test_${name} PRIVATE CV_FUZZ_NO_MAIN=1 CV_FUZZ_LIB_DIR="${CV_LIB_DIR}"
  CV_FUZZ_CORPUS_DIR="${CMAKE_SOURCE_DIR}/fuzz/corpus/jpeg")
