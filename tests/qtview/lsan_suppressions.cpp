// LeakSanitizer's suppressions for this test program: what Qt, fontconfig and glib keep until exit.
// Only allocations made inside those libraries match; the project's own allocations stay checked.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libQt6Core.so\n"
           "leak:libQt6Gui.so\n"
           "leak:libQt6Widgets.so\n"
           "leak:libfontconfig.so\n"
           "leak:libglib-2.0.so\n"
           "leak:libgobject-2.0.so\n";
}
