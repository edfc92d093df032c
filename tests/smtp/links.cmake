target_link_libraries(test_${name} PRIVATE cvmailtext)
target_link_libraries(test_${name} PRIVATE cvprefsdrive)
