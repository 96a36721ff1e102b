# One GoogleTest binary per source folder. Test suites are labelled by their name:
# a suite ending in "Peer" starts a real peer program, "Gui" builds windows off-screen,
# "Browser" drives Qt WebEngine; every other suite is a plain unit test.
include(GoogleTest)

function(qv_add_test_binary name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES} ${CMAKE_SOURCE_DIR}/tests/support/TestMain.cpp)
    target_link_libraries(${name} PRIVATE qv_testsupport ${ARG_LIBS} GTest::gtest GTest::gmock)
    qv_warnings(${name})
    set(common DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60)
    gtest_discover_tests(${name} ${common} TEST_FILTER "-*Peer.*:*Gui.*:*Browser.*"
                         PROPERTIES LABELS "unit" TIMEOUT 300)
    gtest_discover_tests(${name} ${common} TEST_FILTER "*Peer.*"
                         PROPERTIES LABELS "peer" TIMEOUT 300)
    gtest_discover_tests(${name} ${common} TEST_FILTER "*Gui.*"
                         PROPERTIES LABELS "gui" TIMEOUT 300)
    gtest_discover_tests(${name} ${common} TEST_FILTER "*Browser.*"
                         PROPERTIES LABELS "browser" TIMEOUT 300 RUN_SERIAL TRUE)
endfunction()
