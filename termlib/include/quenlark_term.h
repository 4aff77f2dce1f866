// quenlark_term.h - the embedding interface of Quenlark's terminal library.
//
// A host creates one configuration and one app object for the whole process,
// then one surface per terminal. Each surface runs a command in its own
// pseudo-terminal, feeds the child's output through the emulator and offers
// input, selection, binding actions and clipboard requests.
//
// Threads: every function here is called on the host's main thread. The
// library's own pty and parse threads only ever call the wake-up callback
// (and the drawing item's redraw handler, see TerminalRenderItem); every other
// callback runs on the main thread, inside qlt_app_tick or inside the input
// call that caused it. Strings handed to a callback live only for that call.
#ifndef QUENLARK_TERM_H
#define QUENLARK_TERM_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct qlt_config *qlt_config_t;
typedef struct qlt_app *qlt_app_t;
typedef struct qlt_surface *qlt_surface_t;

// ---------------------------------------------------------------- process
// Prepares the library for this process. Returns 0 on success.
int qlt_init(int argc, char **argv);

// ---------------------------------------------------------- configuration
qlt_config_t qlt_config_new(void);
// Loads $XDG_CONFIG_HOME/quenlark/terminal.conf (else ~/.config/...) when present.
void qlt_config_load_default_files(qlt_config_t config);
// Loads one "key = value" file; false when it could not be read.
bool qlt_config_load_file(qlt_config_t config, const char *path);
// Completes the configuration; later loads are ignored.
void qlt_config_finalize(qlt_config_t config);
// Problems found while loading (unknown keys, bad values), one line each.
uint32_t qlt_config_diagnostics_count(qlt_config_t config);
const char *qlt_config_get_diagnostic(qlt_config_t config, uint32_t index);
void qlt_config_free(qlt_config_t config);

// -------------------------------------------------------- runtime callbacks
typedef enum {
    QLT_CLIPBOARD_STANDARD = 0,
    QLT_CLIPBOARD_SELECTION = 1,
    QLT_CLIPBOARD_PRIMARY = 2,
} qlt_clipboard_e;

typedef enum {
    QLT_CLIPBOARD_REQUEST_PASTE = 0,
    QLT_CLIPBOARD_REQUEST_OSC_52_READ = 1,
    QLT_CLIPBOARD_REQUEST_OSC_52_WRITE = 2,
} qlt_clipboard_request_e;

typedef struct {
    const char *mime; // e.g. "text/plain;charset=utf-8"
    const char *data; // NUL-terminated UTF-8
} qlt_clipboard_content_s;

typedef enum {
    QLT_TARGET_APP = 0,
    QLT_TARGET_SURFACE = 1,
} qlt_target_tag_e;

typedef struct {
    qlt_target_tag_e tag;
    qlt_surface_t surface; // set when tag is QLT_TARGET_SURFACE
} qlt_target_s;

typedef enum {
    QLT_ACTION_NEW_SPLIT = 1,
    QLT_ACTION_DESKTOP_NOTIFICATION = 2,
    QLT_ACTION_SET_TITLE = 3,
    QLT_ACTION_PWD = 4,
    QLT_ACTION_RING_BELL = 5,
} qlt_action_tag_e;

typedef enum {
    QLT_SPLIT_RIGHT = 0,
    QLT_SPLIT_DOWN = 1,
    QLT_SPLIT_LEFT = 2,
    QLT_SPLIT_UP = 3,
} qlt_split_direction_e;

typedef struct {
    const char *title;
    const char *body;
} qlt_action_desktop_notification_s;

typedef struct {
    const char *title;
} qlt_action_set_title_s;

typedef struct {
    const char *pwd;
} qlt_action_pwd_s;

typedef union {
    qlt_split_direction_e new_split;
    qlt_action_desktop_notification_s desktop_notification;
    qlt_action_set_title_s set_title;
    qlt_action_pwd_s pwd;
} qlt_action_u;

typedef struct {
    qlt_action_tag_e tag;
    qlt_action_u action;
} qlt_action_s;

// May be called from any thread: the host should call qlt_app_tick soon.
typedef void (*qlt_wakeup_cb)(void *app_userdata);
// Returns true when the host performed the action.
typedef bool (*qlt_action_cb)(qlt_app_t app, qlt_target_s target, qlt_action_s action);
// Asks for clipboard text; the host answers with
// qlt_surface_complete_clipboard_request(..., state, false) and returns true,
// or returns false when it has no text.
typedef bool (*qlt_read_clipboard_cb)(void *surface_userdata, qlt_clipboard_e clipboard, void *state);
// Asks the user whether `text` may be handed over; the host answers later with
// qlt_surface_complete_clipboard_request(..., state, allowed).
typedef void (*qlt_confirm_read_clipboard_cb)(void *surface_userdata, const char *text, void *state,
                                              qlt_clipboard_request_e request);
typedef void (*qlt_write_clipboard_cb)(void *surface_userdata, qlt_clipboard_e clipboard,
                                       const qlt_clipboard_content_s *contents, size_t count, bool confirm);
// The surface wants to close; process_alive is false once its child ended.
typedef void (*qlt_close_surface_cb)(void *surface_userdata, bool process_alive);

typedef struct {
    void *userdata;
    bool supports_selection_clipboard;
    qlt_wakeup_cb wakeup_cb;
    qlt_action_cb action_cb;
    qlt_read_clipboard_cb read_clipboard_cb;
    qlt_confirm_read_clipboard_cb confirm_read_clipboard_cb;
    qlt_write_clipboard_cb write_clipboard_cb;
    qlt_close_surface_cb close_surface_cb;
} qlt_runtime_config_s;

// ------------------------------------------------------------------- app
// The configuration must be finalized and must outlive the app.
qlt_app_t qlt_app_new(const qlt_runtime_config_s *runtime, qlt_config_t config);
// Frees the app; surfaces still open are freed with it.
void qlt_app_free(qlt_app_t app);
// Processes pending pty output of every surface and raises callbacks. The
// host ticks when the wake-up callback asks, and needs no timer: under heavy
// output one tick parses for a few milliseconds and asks for the next tick
// at once, and a surface whose child ended asks again until it closes. An
// idle surface asks for nothing. Extra ticks are harmless.
void qlt_app_tick(qlt_app_t app);
void *qlt_app_userdata(qlt_app_t app);

// --------------------------------------------------------------- surface
typedef enum {
    QLT_PLATFORM_INVALID = 0,
    QLT_PLATFORM_QT_QUICK = 1,
} qlt_platform_e;

typedef struct {
    const char *key;
    const char *value;
} qlt_env_var_s;

typedef struct {
    qlt_platform_e platform_tag;
    void *platform_view;           // the host's drawing item; opaque to the library
    void *userdata;                // handed to the surface callbacks
    double scale_factor;           // device pixels per point
    float font_size;               // points; 0 uses the configuration's
    const char *working_directory; // NULL or "" keeps the process's
    const char *command;           // a shell command line; NULL runs the login shell
    const qlt_env_var_s *env_vars; // added to (and overriding) the process environment
    size_t env_var_count;
    // The child's output is parsed on a thread of the surface's own as it
    // arrives, not in qlt_app_tick (which then only raises the callbacks the
    // output asked for): a flood in one surface holds up neither the host's
    // main thread nor the other surfaces. False by default (tests drive the
    // parsing with their ticks).
    bool parse_on_thread;
} qlt_surface_config_s;

typedef struct {
    uint16_t columns;
    uint16_t rows;
    uint32_t width_px;
    uint32_t height_px;
    uint32_t cell_width_px;
    uint32_t cell_height_px;
} qlt_surface_size_s;

qlt_surface_config_s qlt_surface_config_new(void);
// Strings in the configuration are copied. NULL when the pty or the child
// could not be created.
qlt_surface_t qlt_surface_new(qlt_app_t app, const qlt_surface_config_s *config);
void qlt_surface_free(qlt_surface_t surface);
void *qlt_surface_userdata(qlt_surface_t surface);
void *qlt_surface_platform_view(qlt_surface_t surface);
qlt_app_t qlt_surface_app(qlt_surface_t surface);
// Size of the drawing area in device pixels.
void qlt_surface_set_size(qlt_surface_t surface, uint32_t width, uint32_t height);
qlt_surface_size_s qlt_surface_size(qlt_surface_t surface);
void qlt_surface_set_content_scale(qlt_surface_t surface, double x, double y);
void qlt_surface_set_focus(qlt_surface_t surface, bool focused);
void qlt_surface_set_display_id(qlt_surface_t surface, uint32_t display_id);
bool qlt_surface_process_exited(qlt_surface_t surface);

typedef struct {
    int32_t pid;             // the surface's child, -1 once it ended (or without a child)
    int32_t foreground_pgid; // the foreground process group of its terminal, -1 when unknown
} qlt_surface_process_s;

// The child the surface runs and which process group is in the foreground
// of its terminal (the child's own while its shell waits at a prompt).
qlt_surface_process_s qlt_surface_process(qlt_surface_t surface);

// ----------------------------------------------------------------- input
typedef uint32_t qlt_input_mods_t;
enum {
    QLT_MODS_NONE = 0,
    QLT_MODS_SHIFT = 1 << 0,
    QLT_MODS_CTRL = 1 << 1,
    QLT_MODS_ALT = 1 << 2,
    QLT_MODS_SUPER = 1 << 3,
    QLT_MODS_CAPS = 1 << 4,
    QLT_MODS_NUM = 1 << 5,
    QLT_MODS_SHIFT_RIGHT = 1 << 6,
    QLT_MODS_CTRL_RIGHT = 1 << 7,
    QLT_MODS_ALT_RIGHT = 1 << 8,
    QLT_MODS_SUPER_RIGHT = 1 << 9,
};

typedef enum {
    QLT_INPUT_RELEASE = 0,
    QLT_INPUT_PRESS = 1,
    QLT_INPUT_REPEAT = 2,
} qlt_input_action_e;

// Keys that produce no text of their own. Any other key is sent with
// QLT_KEY_UNIDENTIFIED and its text / unshifted code point.
typedef enum {
    QLT_KEY_UNIDENTIFIED = 0,
    QLT_KEY_ENTER,
    QLT_KEY_TAB,
    QLT_KEY_BACKSPACE,
    QLT_KEY_ESCAPE,
    QLT_KEY_UP,
    QLT_KEY_DOWN,
    QLT_KEY_LEFT,
    QLT_KEY_RIGHT,
    QLT_KEY_INSERT,
    QLT_KEY_DELETE,
    QLT_KEY_HOME,
    QLT_KEY_END,
    QLT_KEY_PAGE_UP,
    QLT_KEY_PAGE_DOWN,
    QLT_KEY_F1 = 0x100,
    QLT_KEY_F2,
    QLT_KEY_F3,
    QLT_KEY_F4,
    QLT_KEY_F5,
    QLT_KEY_F6,
    QLT_KEY_F7,
    QLT_KEY_F8,
    QLT_KEY_F9,
    QLT_KEY_F10,
    QLT_KEY_F11,
    QLT_KEY_F12,
    QLT_KEY_KP_ENTER = 0x200,
    // Modifier keys pressed or released on their own: the library encodes
    // nothing for them (it takes their releases).
    QLT_KEY_SHIFT_LEFT = 0x300,
    QLT_KEY_SHIFT_RIGHT,
    QLT_KEY_CTRL_LEFT,
    QLT_KEY_CTRL_RIGHT,
    QLT_KEY_ALT_LEFT,
    QLT_KEY_ALT_RIGHT,
    QLT_KEY_SUPER_LEFT,
    QLT_KEY_SUPER_RIGHT,
    QLT_KEY_CAPS_LOCK,
} qlt_input_key_e;

typedef struct {
    qlt_input_action_e action;
    qlt_input_mods_t mods;
    qlt_input_mods_t consumed_mods; // mods that went into producing `text`
    uint32_t keycode;               // a qlt_input_key_e
    const char *text;               // NUL-terminated UTF-8 or NULL
    uint32_t unshifted_codepoint;
    bool composing;
} qlt_input_key_s;

// Which of `mods` the host should apply when it turns a key into text.
qlt_input_mods_t qlt_surface_key_translation_mods(qlt_surface_t surface, qlt_input_mods_t mods);
// True when the library took the key.
bool qlt_surface_key(qlt_surface_t surface, qlt_input_key_s key);
// Input as if typed (not bracketed).
void qlt_surface_text(qlt_surface_t surface, const char *utf8, uintptr_t len);

typedef enum {
    QLT_MOUSE_RELEASE = 0,
    QLT_MOUSE_PRESS = 1,
} qlt_input_mouse_state_e;

typedef enum {
    QLT_MOUSE_UNKNOWN = 0,
    QLT_MOUSE_LEFT = 1,
    QLT_MOUSE_RIGHT = 2,
    QLT_MOUSE_MIDDLE = 3,
    QLT_MOUSE_FOUR = 4,
    QLT_MOUSE_FIVE,
    QLT_MOUSE_SIX,
    QLT_MOUSE_SEVEN,
    QLT_MOUSE_EIGHT,
    QLT_MOUSE_NINE,
    QLT_MOUSE_TEN,
    QLT_MOUSE_ELEVEN,
} qlt_input_mouse_button_e;

// Scroll modifier bits: bit 0 precise (pixel) deltas, bits 1-3 momentum phase.
typedef int qlt_input_scroll_mods_t;

// True when the library took the click (selection or mouse reporting).
bool qlt_surface_mouse_button(qlt_surface_t surface, qlt_input_mouse_state_e state, qlt_input_mouse_button_e button,
                              qlt_input_mods_t mods);
// Position in points from the top-left of the surface; (-1, -1) is outside.
void qlt_surface_mouse_pos(qlt_surface_t surface, double x, double y, qlt_input_mods_t mods);
// Positive dy scrolls towards older output. Discrete deltas count wheel
// notches, precise ones points.
void qlt_surface_mouse_scroll(qlt_surface_t surface, double dx, double dy, qlt_input_scroll_mods_t mods);

// ------------------------------------------------------- selection, text
typedef struct {
    const char *text; // NUL-terminated UTF-8, owned by the library
    uintptr_t text_len;
} qlt_text_s;

bool qlt_surface_has_selection(qlt_surface_t surface);
bool qlt_surface_read_selection(qlt_surface_t surface, qlt_text_s *out);
// The text of the screen's rows (not the scrollback): a line per row without
// its trailing blanks, the blank rows at the end left out. False without a
// surface or memory.
bool qlt_surface_read_screen(qlt_surface_t surface, qlt_text_s *out);
// Frees the text of qlt_surface_read_selection or qlt_surface_read_screen.
void qlt_surface_free_text(qlt_surface_t surface, qlt_text_s *text);

// Performs a named action: "copy_to_clipboard", "paste_from_clipboard",
// "paste_from_selection", "select_all", "clear_screen", "scroll_page_up",
// "scroll_page_down" (a screen less one line), "scroll_to_top",
// "scroll_to_bottom" (the scrollback: not possible on the alternate screen),
// "new_split:right|down|left|up". False when unknown or not possible.
bool qlt_surface_binding_action(qlt_surface_t surface, const char *action, uintptr_t len);
// Answers a clipboard request raised through the read or confirm callback.
// Unknown or already answered states are ignored.
void qlt_surface_complete_clipboard_request(qlt_surface_t surface, const char *text, void *state, bool confirmed);

#ifdef __cplusplus
}
#endif

#endif
