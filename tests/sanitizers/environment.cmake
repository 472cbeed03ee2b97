# Read by ctest in a sanitizer build (TARNWICK_SANITIZE): how the sanitizers of every test run.
# - Qt and the Firebird client are built without frame pointers, so allocation stacks are taken
#   by the slow unwinder: only then do they reach past the library into the caller, which the
#   suppressions need to tell a library's own leak from ours.
# - Leaks are checked at every test's exit; lsan.supp lists the third-party ones, with reasons.
# - The runtime does not follow the dynamic thread-local storage (intercept_tls_get_addr=0): at
#   exit it met an entry of a library loaded at run time that no longer stood for memory (shown
#   as "DTLS 8 at 0x0000000001f6-..."), and its leak check died on it ("Tracer caught signal
#   11") in about one command-line run in twenty against a server, the same runs each time.
set(ENV{ASAN_OPTIONS} "detect_leaks=1:fast_unwind_on_malloc=0:check_initialization_order=1:detect_stack_use_after_return=1:intercept_tls_get_addr=0")
set(ENV{LSAN_OPTIONS} "suppressions=${CMAKE_CURRENT_LIST_DIR}/lsan.supp:print_suppressions=0")
set(ENV{UBSAN_OPTIONS} "print_stacktrace=1")
