// Leak reports this test program does not own: fontconfig and the offscreen platform plugin keep
// caches for the life of the process that they never free. Only those libraries are named, so a
// leak in the configuration tool's own code is still reported.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n"
           "leak:libqoffscreen.so\n";
}
