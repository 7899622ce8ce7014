// The leaks LeakSanitizer lets pass in every program of the sanitizer build, the program started
// by hand as much as the tests: what libraries of the system keep for good, never ours. A leak of
// the program's own code still ends a program of the sanitizer build with an error.
//
// libdbus: without a session bus, Qt's attempt to reach one (for the desktop's accessibility and
// theme services) leaves a block of about 1 KB that libdbus allocated and never frees.

extern "C" const char* __lsan_default_suppressions();

extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n";
}
