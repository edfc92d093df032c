# cvhost is run as a person runs it, against peers on loopback.
add_dependencies(test_${name} cvhost)
target_compile_definitions(test_${name} PRIVATE CV_CVHOST="$<TARGET_FILE:cvhost>")
