/* The interface of the graphical dialog module, a shared object loaded with
 * dlopen only when a dialog is to be shown, so that a run without dialogs
 * never loads GTK. Plain C, so that the two sides agree without sharing C++
 * types across the boundary. */
#ifndef BRENLOW_DIALOG_MODULE_H
#define BRENLOW_DIALOG_MODULE_H

#ifdef __cplusplus
extern "C" {
#endif

#define BRENLOW_DIALOG_MODULE_FILE "libbrenlow_gtk_dialogs.so"
#define BRENLOW_DIALOG_MODULE_ENTRY "brenlow_show_dialog"

/* Dialog kinds: the icon shown. */
enum { BRENLOW_DIALOG_ERROR, BRENLOW_DIALOG_WARNING, BRENLOW_DIALOG_CONFIRMATION, BRENLOW_DIALOG_INFORMATION };

/* What brenlow_show_dialog returns besides a button's id. */
#define BRENLOW_DIALOG_CLOSED 0         /* closed without a button */
#define BRENLOW_DIALOG_UNAVAILABLE (-1) /* no window can be shown */

struct brenlow_dialog {
    int kind;
    const char *caption;
    const char *text;
    const int *buttons; /* button ids (positive), in the order shown */
    int button_count;
    int default_button;  /* one of buttons */
    const char *program; /* the running program's path, which names its windows; may be null */
    /* When the dialog is unavailable: why, in a static buffer of the module. */
    const char *failure;
};

/* Shows the dialog modally and returns the id of the button pressed,
 * BRENLOW_DIALOG_CLOSED, or BRENLOW_DIALOG_UNAVAILABLE. */
typedef int (*brenlow_show_dialog_fn)(struct brenlow_dialog *dialog);

#ifdef __cplusplus
}
#endif

#endif
