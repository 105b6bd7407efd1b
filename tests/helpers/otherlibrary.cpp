// A shared library of another kind: loadable, but without the control library's entry points.
extern "C" __attribute__((visibility("default"))) int OtherLibraryVersion()
{
    return 1;
}
