target_link_libraries(test_${name} PRIVATE cvftptext)
target_compile_definitions(test_${name} PRIVATE CV_FTP_CORPUS_DIR="${CMAKE_SOURCE_DIR}/fuzz/corpus/ftp")
target_sources(test_${name} PRIVATE ${CMAKE_SOURCE_DIR}/fuzz/ftp_fuzz.cpp)
target_compile_definitions(test_${name} PRIVATE CV_FUZZ_NO_MAIN=1)
