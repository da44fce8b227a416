// The graphical dialog: a GTK 3 message dialog with the icon of its kind,
// the caption, the text and exactly the buttons asked for. Modal, centred on
// the screen and kept above other windows; Enter presses the default button,
// Esc and the close box close it without a button.
#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include <libintl.h>
#include <locale.h>

#include <cstdio>
#include <string>

#include "platform/posix/gtk/dialog_module.h"

namespace {

bool initialised = false;
bool usable = false;
char failure[256] = "";

// Button ids as the platform numbers them, with their labels as GTK writes
// them, so that GTK's own translations apply; the underscore marks the key
// that presses the button with Alt.
const char *labelOf(int id)
{
    switch (id) {
    case 1:
        return "_OK";
    case 2:
        return "_Cancel";
    case 3:
        return "_Abort";
    case 4:
        return "_Retry";
    case 5:
        return "_Ignore";
    case 6:
        return "_Yes";
    case 7:
        return "_No";
    }
    return "?";
}

struct Kind {
    GtkMessageType type;
    const char *icon;
};

Kind kindOf(int kind)
{
    switch (kind) {
    case BRENLOW_DIALOG_ERROR:
        return {GTK_MESSAGE_ERROR, "dialog-error"};
    case BRENLOW_DIALOG_WARNING:
        return {GTK_MESSAGE_WARNING, "dialog-warning"};
    case BRENLOW_DIALOG_CONFIRMATION:
        return {GTK_MESSAGE_QUESTION, "dialog-question"};
    }
    return {GTK_MESSAGE_INFO, "dialog-information"};
}

// GTK takes UTF-8; the launcher's texts are 8-bit ANSI. Text that is not
// valid UTF-8 is read as Windows-1252.
std::string utf8(const char *text)
{
    if (!text) return "";
    if (g_utf8_validate(text, -1, nullptr)) return text;
    gchar *converted = g_convert_with_fallback(text, -1, "UTF-8", "WINDOWS-1252", "?", nullptr, nullptr, nullptr);
    if (!converted) converted = g_utf8_make_valid(text, -1);
    std::string result = converted;
    g_free(converted);
    return result;
}

// The launcher has no window for the dialog to belong to; GTK says so once
// per dialog. The message is of no use to a person reading standard error.
void dropOrphanDialogMessage(const gchar *domain, GLogLevelFlags level, const gchar *message, gpointer)
{
    if (g_str_has_prefix(message, "GtkDialog mapped without a transient parent")) return;
    g_log_default_handler(domain, level, message, nullptr);
}

// The buttons' labels in the language of the user's messages, from GTK's
// own translations. The program's locale stays as it is: the labels are
// looked up under a locale of this thread's own, made from LC_ALL,
// LC_MESSAGES or LANG. Without that locale on the system, English.
class GtkTranslations {
public:
    GtkTranslations() : messages(newlocale(LC_MESSAGES_MASK, "", static_cast<locale_t>(nullptr)))
    {
        if (messages) previous = uselocale(messages);
    }
    ~GtkTranslations()
    {
        if (!messages) return;
        uselocale(previous);
        freelocale(messages);
    }
    GtkTranslations(const GtkTranslations &) = delete;
    GtkTranslations &operator=(const GtkTranslations &) = delete;

    const char *operator()(const char *label) const { return g_dgettext("gtk30", label); }

private:
    locale_t messages;
    locale_t previous = nullptr;
};

// Names the program's windows after the program file, which is what desktops
// show for them in the task bar and match with the program's desktop entry.
void nameAfterProgram(const char *program)
{
    if (!program || !*program) return;
    gchar *name = g_path_get_basename(program);
    g_set_prgname(name);
    g_set_application_name(name);
    g_free(name);
}

bool initialise(const char *program)
{
    if (initialised) return usable;
    initialised = true;
    nameAfterProgram(program);
    // GTK's translations are UTF-8, whatever the program's code set.
    bind_textdomain_codeset("gtk30", "UTF-8");
    // The program's locale is its own business; GTK must not change it.
    gtk_disable_setlocale();
    int argc = 0;
    usable = gtk_init_check(&argc, nullptr);
    if (!usable) {
        // GTK tries Wayland first, then X11.
        const char *wayland = g_getenv("WAYLAND_DISPLAY");
        const char *x11 = g_getenv("DISPLAY");
        std::snprintf(failure, sizeof failure, "GTK cannot open the display %s%s%s",
                      wayland ? wayland
                      : x11   ? x11
                              : "(none)",
                      wayland && x11 ? " or " : "", wayland && x11 ? x11 : "");
        return false;
    }
    g_log_set_handler("Gtk", G_LOG_LEVEL_MESSAGE, dropOrphanDialogMessage, nullptr);
    return true;
}

// Without a window manager nothing gives the new window the keyboard on X11;
// ask for it once, when the window first comes on the screen. Only once:
// presenting a window shows it again, and on Wayland every show delivers a
// new map event, so a handler that stayed connected would present the window
// from its own map event for ever, and the window would never be drawn.
// Wayland compositors give a new toplevel the keyboard themselves and let no
// client take it, so there the handler is not connected at all.
gboolean takeFocusOnce(GtkWidget *window, GdkEvent *, gpointer)
{
    g_signal_handlers_disconnect_by_func(window, reinterpret_cast<gpointer>(takeFocusOnce), nullptr);
    gtk_window_present_with_time(GTK_WINDOW(window), GDK_CURRENT_TIME);
    return FALSE;
}

bool onX11(GtkWidget *widget)
{
#ifdef GDK_WINDOWING_X11
    return GDK_IS_X11_DISPLAY(gtk_widget_get_display(widget));
#else
    (void)widget;
    return false;
#endif
}

} // namespace

extern "C" __attribute__((visibility("default"))) int brenlow_show_dialog(brenlow_dialog *request)
{
    if (!initialise(request->program)) {
        request->failure = failure;
        return BRENLOW_DIALOG_UNAVAILABLE;
    }
    Kind kind = kindOf(request->kind);
    std::string text = utf8(request->text);
    GtkWidget *dialog =
        gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, kind.type, GTK_BUTTONS_NONE, "%s", text.c_str());
    // The dialog draws its own title bar, so that the caption and the close
    // box are there even where no window manager decorates windows.
    std::string caption = utf8(request->caption);
    gtk_window_set_title(GTK_WINDOW(dialog), caption.c_str());
    GtkWidget *titleBar = gtk_header_bar_new();
    gtk_header_bar_set_title(GTK_HEADER_BAR(titleBar), caption.c_str());
    gtk_header_bar_set_show_close_button(GTK_HEADER_BAR(titleBar), TRUE);
    gtk_header_bar_set_decoration_layout(GTK_HEADER_BAR(titleBar), ":close");
    gtk_widget_show(titleBar);
    gtk_window_set_titlebar(GTK_WINDOW(dialog), titleBar);
    // Message dialogs of GTK 3 show no icon unless given one.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    GtkWidget *image = gtk_image_new_from_icon_name(kind.icon, GTK_ICON_SIZE_DIALOG);
    gtk_message_dialog_set_image(GTK_MESSAGE_DIALOG(dialog), image);
    G_GNUC_END_IGNORE_DEPRECATIONS
    gtk_widget_show(image);

    // GTK's order: the affirmative button, which comes first in the
    // request, at the right end, Cancel left of it.
    GtkWidget *defaultButton = nullptr;
    {
        GtkTranslations translated;
        for (int i = request->button_count - 1; i >= 0; --i) {
            int id = request->buttons[i];
            GtkWidget *button = gtk_dialog_add_button(GTK_DIALOG(dialog), translated(labelOf(id)), id);
            if (id == request->default_button) defaultButton = button;
        }
    }
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), request->default_button);
    if (defaultButton) {
        // Marked as the suggested action before any key is pressed.
        gtk_style_context_add_class(gtk_widget_get_style_context(defaultButton), GTK_STYLE_CLASS_SUGGESTED_ACTION);
        gtk_widget_grab_focus(defaultButton);
    }

    gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
    gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
    gtk_window_set_resizable(GTK_WINDOW(dialog), FALSE);
    if (onX11(dialog)) g_signal_connect(dialog, "map-event", G_CALLBACK(takeFocusOnce), nullptr);

    int response = gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
    // Let the window leave the screen before the program goes on.
    while (gtk_events_pending())
        gtk_main_iteration();

    for (int i = 0; i < request->button_count; ++i)
        if (response == request->buttons[i]) return response;
    // GTK_RESPONSE_DELETE_EVENT: Esc or the close box.
    return BRENLOW_DIALOG_CLOSED;
}
