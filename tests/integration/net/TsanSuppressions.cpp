// The test server's implementation is Debian's prebuilt libcpp-httplib,
// which is not built with the thread sanitizer: its worker threads'
// hand-offs are invisible to it and show up as races inside that library.
// Reports whose stacks pass through it are suppressed; the client under test
// (engine/net) never runs on those threads.
#if defined(__SANITIZE_THREAD__)
extern "C" const char* __tsan_default_suppressions() {
    return "race:libcpp-httplib.so\n";
}
#endif
