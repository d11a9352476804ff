# Tests that change what other tests share, run while no other test runs.
# Included after the discovered tests.
#
# Squats the test user's fallback runtime folder in /tmp, which the event
# and assist tests use as that user.
set_tests_properties(BuiltProgram.AFallbackRuntimeFolderNotItsOwnEndsTheStartWithAMessage PROPERTIES RUN_SERIAL TRUE)
