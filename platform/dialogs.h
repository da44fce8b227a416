// Modal message dialogs: the VCL's MessageDlg and the Windows MessageBoxA.
//
// Both go through one dialog service (platform/dialog_service.h) that
// picks how the dialog reaches the person at the machine: a scripted answers
// file, or the system's own way: the message box on Windows; a graphical
// window, the terminal, or standard error alone elsewhere.
#pragma once

#include <string>

#include "platform/wintypes.h"

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

// The buttons, in the order the dialog shows them.
enum TMsgDlgBtn { mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore };

// A set of buttons, written as the VCL writes its sets:
//   TMsgDlgButtons() << mbOK << mbCancel
class TMsgDlgButtons {
public:
    constexpr TMsgDlgButtons() = default;
    constexpr TMsgDlgButtons operator<<(TMsgDlgBtn button) const
    {
        TMsgDlgButtons result = *this;
        result.bits |= 1u << button;
        return result;
    }
    constexpr bool Contains(TMsgDlgBtn button) const { return (bits & (1u << button)) != 0; }
    constexpr bool Empty() const { return bits == 0; }

private:
    unsigned bits = 0;
};

// Modal results: the button a dialog was closed with.
constexpr int mrNone = 0;
constexpr int mrOk = 1;
constexpr int mrCancel = 2;
constexpr int mrAbort = 3;
constexpr int mrRetry = 4;
constexpr int mrIgnore = 5;
constexpr int mrYes = 6;
constexpr int mrNo = 7;

// Shows `msg` with the caption of its type ("Warning", "Error", "Information",
// "Confirm"; none for mtCustom) and the given buttons; OK, else Yes, else the
// first button is the default. Returns the modal result of the button pressed;
// a dialog closed without a button (Esc, the close box, no one to answer)
// gives mrCancel. An empty button set shows OK alone. The help context is
// accepted and unused: there is no help file.
int MessageDlg(const std::string &msg, TMsgDlgType type, TMsgDlgButtons buttons, int helpCtx);

#ifdef _WIN32
// The system's message box, reached through the dialog service so that the
// scripted answers and the dialog log see it as they see MessageDlg. The
// button, icon and result constants are the system's.
int ScriptableMessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
#define MessageBoxA ScriptableMessageBoxA
#else
// Button sets of MessageBoxA (the low four bits of its type).
constexpr UINT MB_OK = 0x0;
constexpr UINT MB_OKCANCEL = 0x1;
constexpr UINT MB_ABORTRETRYIGNORE = 0x2;
constexpr UINT MB_YESNOCANCEL = 0x3;
constexpr UINT MB_YESNO = 0x4;
constexpr UINT MB_RETRYCANCEL = 0x5;
// Icons.
constexpr UINT MB_ICONERROR = 0x10;
constexpr UINT MB_ICONHAND = MB_ICONERROR;
constexpr UINT MB_ICONQUESTION = 0x20;
constexpr UINT MB_ICONWARNING = 0x30;
constexpr UINT MB_ICONEXCLAMATION = MB_ICONWARNING;
constexpr UINT MB_ICONINFORMATION = 0x40;
constexpr UINT MB_ICONASTERISK = MB_ICONINFORMATION;
// Which button is the default.
constexpr UINT MB_DEFBUTTON1 = 0x000;
constexpr UINT MB_DEFBUTTON2 = 0x100;
constexpr UINT MB_DEFBUTTON3 = 0x200;

// Results of MessageBoxA.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// Shows `text` under `caption` (none when null) with the buttons, icon and
// default button of `type`. Returns the ID of the button pressed; a box closed
// without a button gives IDCANCEL. The owner window is ignored: the launcher
// has none.
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
#endif
