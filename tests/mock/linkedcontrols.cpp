// Linked into the window tests: their windows create controls from the copy of the library's
// code the test links rather than from the library file, so a test can look at a control as the
// library's own class (qobject_cast<HyButton *>, findChild<HyButton *>). The file shows a host
// nothing but its entry points.
#include "desk/controllibrary.h"
#include "registry/orvctl.h"

namespace {

[[maybe_unused]] const bool linked = [] {
    ControlLibrary::useLinkedClassObjects(&DllGetClassObject);
    return true;
}();

} // namespace
