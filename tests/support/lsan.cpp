// Leak-checker suppressions for the sanitizer build: the system's font
// configuration keeps a few allocations for the life of the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
