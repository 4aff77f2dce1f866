// The C interface: thin wrappers from the public handles to the C++ classes.
#include "quenlark_term.h"

#include "App.h"
#include "Config.h"
#include "Surface.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

using qlt::App;
using qlt::Config;
using qlt::Surface;

namespace {
// The handle is the object's own address cast to an opaque type, so nothing here can tell a stale
// handle from a live one. The callers check for null before they use the result, except where
// delete accepts it.
Config *cfg(qlt_config_t c) { return reinterpret_cast<Config *>(c); }

// Hands `text` to the host as a NUL-terminated copy it frees with qlt_surface_free_text.
bool copyText(const std::string &text, qlt_text_s *out) {
    // One byte more than the text, for the terminator: "abc" takes 4 bytes, the NUL goes to
    // copy[3] and text_len is 3. An empty string still gets a 1-byte block, so success always
    // yields a non-null pointer.
    char *copy = static_cast<char *>(std::malloc(text.size() + 1));
    if (!copy)
        return false;
    std::memcpy(copy, text.data(), text.size());
    copy[text.size()] = '\0';
    out->text = copy;
    out->text_len = text.size();
    return true;
}
} // namespace

extern "C" {

int qlt_init(int argc, char **argv) {
    (void)argc;
    (void)argv;
    return 0;
}

qlt_config_t qlt_config_new(void) { return reinterpret_cast<qlt_config_t>(new (std::nothrow) Config()); }

void qlt_config_load_default_files(qlt_config_t config) {
    if (config)
        cfg(config)->loadDefaultFiles();
}

bool qlt_config_load_file(qlt_config_t config, const char *path) {
    // False covers a null argument as well as a load that failed.
    return config && path && cfg(config)->loadFile(path);
}

void qlt_config_finalize(qlt_config_t config) {
    if (config)
        cfg(config)->finalize();
}

uint32_t qlt_config_diagnostics_count(qlt_config_t config) {
    return config ? uint32_t(cfg(config)->diagnostics.size()) : 0;
}

// Valid indexes run from 0 to the count minus 1; others give null. The pointer leads into the
// config's own string, so the host must not free it, nor use it once the config is freed.
const char *qlt_config_get_diagnostic(qlt_config_t config, uint32_t index) {
    if (!config || index >= cfg(config)->diagnostics.size())
        return nullptr;
    return cfg(config)->diagnostics[index].c_str();
}

void qlt_config_free(qlt_config_t config) { delete cfg(config); }

// The app copies the runtime callbacks but keeps only a reference to the config, so the host must
// free the config after the app, not before.
qlt_app_t qlt_app_new(const qlt_runtime_config_s *runtime, qlt_config_t config) {
    if (!runtime || !config)
        return nullptr;
    // Runs even if the host has already called qlt_config_finalize, so one config may be finalized
    // more than once.
    cfg(config)->finalize();
    return (new (std::nothrow) App(*runtime, *cfg(config)))->handle();
}

// App's destructor deletes the surfaces still attached, so their handles are dead afterwards and
// must not go to qlt_surface_free.
void qlt_app_free(qlt_app_t app) { delete App::from(app); }

// Must follow each wakeup callback: the tick clears the pending flag, and until then further
// wakeup requests are dropped.
void qlt_app_tick(qlt_app_t app) {
    if (app)
        App::from(app)->tick();
}

void *qlt_app_userdata(qlt_app_t app) { return app ? App::from(app)->runtime().userdata : nullptr; }

qlt_surface_config_s qlt_surface_config_new(void) {
    // Value initialization zeroes the fields not set below.
    qlt_surface_config_s c{};
    c.platform_tag = QLT_PLATFORM_QT_QUICK;
    c.scale_factor = 1.0;
    return c;
}

qlt_surface_t qlt_surface_new(qlt_app_t app, const qlt_surface_config_s *config) {
    if (!app || !config)
        return nullptr;
    auto surface = Surface::create(*App::from(app), *config);
    if (!surface) {
        // The host sees only a null handle; the reason goes to stderr.
        std::fprintf(stderr, "quenlark-terminal: %s\n", surface.error().c_str());
        return nullptr;
    }
    // Gives up the owning pointer: from here the surface lives until qlt_surface_free or the end
    // of its app.
    return surface->release()->handle();
}

void qlt_surface_free(qlt_surface_t surface) { delete Surface::from(surface); }

void *qlt_surface_userdata(qlt_surface_t surface) { return surface ? Surface::from(surface)->userdata() : nullptr; }

void *qlt_surface_platform_view(qlt_surface_t surface) {
    return surface ? Surface::from(surface)->platformView() : nullptr;
}

qlt_app_t qlt_surface_app(qlt_surface_t surface) { return surface ? Surface::from(surface)->app().handle() : nullptr; }

void qlt_surface_set_size(qlt_surface_t surface, uint32_t width, uint32_t height) {
    if (surface)
        Surface::from(surface)->setSize(width, height);
}

qlt_surface_size_s qlt_surface_size(qlt_surface_t surface) {
    return surface ? Surface::from(surface)->size() : qlt_surface_size_s{};
}

void qlt_surface_set_content_scale(qlt_surface_t surface, double x, double y) {
    if (surface)
        Surface::from(surface)->setContentScale(x, y);
}

void qlt_surface_set_focus(qlt_surface_t surface, bool focused) {
    if (surface)
        Surface::from(surface)->setFocus(focused);
}

void qlt_surface_set_display_id(qlt_surface_t surface, uint32_t display_id) {
    if (surface)
        Surface::from(surface)->setDisplayId(display_id);
}

bool qlt_surface_process_exited(qlt_surface_t surface) { return surface && Surface::from(surface)->processExited(); }

qlt_surface_process_s qlt_surface_process(qlt_surface_t surface) {
    // -1 means unknown. Both fields keep it for a null surface or an exited child.
    qlt_surface_process_s out{-1, -1};
    if (!surface || Surface::from(surface)->processExited())
        return out;
    out.pid = Surface::from(surface)->childPid();
    const int fd = Surface::from(surface)->ptyFd();
    if (fd >= 0) {
        const pid_t group = ::tcgetpgrp(fd);
        // tcgetpgrp returns -1 on failure, so foreground_pgid then stays -1 while pid is still
        // reported.
        if (group > 0)
            out.foreground_pgid = group;
    }
    return out;
}

qlt_input_mods_t qlt_surface_key_translation_mods(qlt_surface_t surface, qlt_input_mods_t mods) {
    return surface ? Surface::from(surface)->translationMods(mods) : mods;
}

bool qlt_surface_key(qlt_surface_t surface, qlt_input_key_s key) { return surface && Surface::from(surface)->key(key); }

void qlt_surface_text(qlt_surface_t surface, const char *utf8, uintptr_t len) {
    // The length sets the end, so the bytes need no terminator and may contain NULs.
    if (surface && utf8)
        Surface::from(surface)->text(std::string_view(utf8, len));
}

bool qlt_surface_mouse_button(qlt_surface_t surface, qlt_input_mouse_state_e state, qlt_input_mouse_button_e button,
                              qlt_input_mods_t mods) {
    return surface && Surface::from(surface)->mouseButton(state, button, mods);
}

void qlt_surface_mouse_pos(qlt_surface_t surface, double x, double y, qlt_input_mods_t mods) {
    if (surface)
        Surface::from(surface)->mousePos(x, y, mods);
}

void qlt_surface_mouse_scroll(qlt_surface_t surface, double dx, double dy, qlt_input_scroll_mods_t mods) {
    if (surface)
        Surface::from(surface)->mouseScroll(dx, dy, mods);
}

bool qlt_surface_has_selection(qlt_surface_t surface) { return surface && Surface::from(surface)->hasSelection(); }

bool qlt_surface_read_selection(qlt_surface_t surface, qlt_text_s *out) {
    if (!surface || !out)
        return false;
    *out = qlt_text_s{};
    // Tells "no selection" (false, with `out` already cleared) from a selection whose text is
    // empty, which succeeds with length 0.
    if (!Surface::from(surface)->hasSelection())
        return false;
    return copyText(Surface::from(surface)->selectionText(), out);
}

bool qlt_surface_read_screen(qlt_surface_t surface, qlt_text_s *out) {
    if (!surface || !out)
        return false;
    *out = qlt_text_s{};
    return copyText(Surface::from(surface)->screenText(), out);
}

// Frees the buffer made by copyText, not the struct itself. The surface is not used, so text may
// be released after its surface is gone.
void qlt_surface_free_text(qlt_surface_t surface, qlt_text_s *text) {
    (void)surface;
    if (!text)
        return;
    std::free(const_cast<char *>(text->text));
    // With the pointer cleared, a second call on the same struct frees null, which does nothing.
    text->text = nullptr;
    text->text_len = 0;
}

bool qlt_surface_binding_action(qlt_surface_t surface, const char *action, uintptr_t len) {
    return surface && action && Surface::from(surface)->bindingAction(std::string_view(action, len));
}

void qlt_surface_complete_clipboard_request(qlt_surface_t surface, const char *text, void *state, bool confirmed) {
    // Only the surface and `state` are checked; `text` is passed on as it came, null included.
    if (surface && state)
        Surface::from(surface)->completeClipboardRequest(text, state, confirmed);
}

} // extern "C"
