# Read by ctest in a sanitizer build (TARNWICK_SANITIZE): how the sanitizers of every test run.
# - Qt and the Firebird client are built without frame pointers, so allocation stacks are taken
#   by the slow unwinder: only then do they reach past the library into the caller, which the
#   suppressions need to tell a library's own leak from ours.
# - Leaks are checked at every test's exit; lsan.supp lists the third-party ones, with reasons.
set(ENV{ASAN_OPTIONS} "detect_leaks=1:fast_unwind_on_malloc=0:check_initialization_order=1:detect_stack_use_after_return=1")
set(ENV{LSAN_OPTIONS} "suppressions=${CMAKE_CURRENT_LIST_DIR}/lsan.supp:print_suppressions=0")
set(ENV{UBSAN_OPTIONS} "print_stacktrace=1")
