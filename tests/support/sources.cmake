# The test-support library's sources, for tests/CMakeLists.txt and for the benchmarks, which
# build them without the tests.
set(BRINDLEWICK_TESTSUPPORT_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/testsupport.cpp      ${CMAKE_CURRENT_LIST_DIR}/testsupport.h
    ${CMAKE_CURRENT_LIST_DIR}/testserver.cpp       ${CMAKE_CURRENT_LIST_DIR}/testserver.h
    ${CMAKE_CURRENT_LIST_DIR}/sites.cpp            ${CMAKE_CURRENT_LIST_DIR}/sites.h
    ${CMAKE_CURRENT_LIST_DIR}/hostilereplies.cpp   ${CMAKE_CURRENT_LIST_DIR}/hostilereplies.h
    ${CMAKE_CURRENT_LIST_DIR}/hostilepages.cpp     ${CMAKE_CURRENT_LIST_DIR}/hostilepages.h
    ${CMAKE_CURRENT_LIST_DIR}/listsupport.cpp      ${CMAKE_CURRENT_LIST_DIR}/listsupport.h
    ${CMAKE_CURRENT_LIST_DIR}/sitemapdocuments.cpp ${CMAKE_CURRENT_LIST_DIR}/sitemapdocuments.h
    ${CMAKE_CURRENT_LIST_DIR}/stagingcredentials.cpp ${CMAKE_CURRENT_LIST_DIR}/stagingcredentials.h
    ${CMAKE_CURRENT_LIST_DIR}/cliprocess.cpp       ${CMAKE_CURRENT_LIST_DIR}/cliprocess.h
)
