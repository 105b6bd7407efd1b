// Built into the program only in a sanitizer build (LOYALTY_SANITIZE). The leak checker reads
// these suppressions at exit, whatever the options in the environment.

extern "C" const char *__lsan_default_suppressions()
{
    // The session bus library keeps a buffer for the life of the process that it never frees;
    // the program reaches it only through Qt's platform integration under X.
    return "leak:libdbus-1.so\n";
}
