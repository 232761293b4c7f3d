/* The one door between the host executable and the app library. Plain C so
   that any host can load the library and find it by name. */
#ifndef VELMINA_APP_ENTRY_H
#define VELMINA_APP_ENTRY_H

#ifdef __cplusplus
extern "C" {
#endif

/* The app's guard for errors nothing else caught: the host's application
   object hands it each exception thrown out of an event handler or a slot
   (a const std::exception_ptr *: host and app share one C++ runtime) and
   carries on with the event loop. */
typedef void (*VelminaErrorGuard)(const void *exception);

struct VelminaHostContext {
    int argc;
    const char *const *argv;
    /* The host's binary messenger (velmina::channel::BinaryMessenger *). */
    void *messenger;
    /* The host's main window, created hidden; the app puts its root view in
       it and shows it when ready (a QWidget * on hosts built with Qt). */
    void *window;
    /* Installs the app's error guard in the host's application object; null
       when the host has none. */
    void (*setErrorGuard)(VelminaErrorGuard guard);
    /* The host's own top-level window around `window` (an HWND on Windows),
       the one a person moves, sizes and closes; null where `window` is the
       top-level window itself. */
    void *frame;
};

#define VELMINA_APP_ENTRY_SYMBOL "velmina_app_main"
/* The one name the library exports. */
#ifdef _WIN32
#define VELMINA_APP_EXPORT __declspec(dllexport)
#else
#define VELMINA_APP_EXPORT __attribute__((visibility("default")))
#endif
typedef int (*VelminaAppMain)(const struct VelminaHostContext *context);

#ifdef __cplusplus
}
#endif

#endif
