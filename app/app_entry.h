/* The one door between the host executable and the app library. Plain C so
   that any host can load the library and find it by name. */
#ifndef VELMINA_APP_ENTRY_H
#define VELMINA_APP_ENTRY_H

#ifdef __cplusplus
extern "C" {
#endif

struct VelminaHostContext {
    int argc;
    const char *const *argv;
    /* The host's binary messenger (velmina::channel::BinaryMessenger *). */
    void *messenger;
    /* The host's main window, created hidden; the app puts its root view in
       it and shows it when ready (a QWidget * on hosts built with Qt). */
    void *window;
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
