// MessageDlg and MessageBoxA: their arguments turned into one dialog request,
// the answer turned back into their results.
#include "platform/dialogs.h"

#include <algorithm>

#include "platform/dialog_service.h"
#include "platform/stringtable.h"

namespace {

// mtCustom has no type of its own and is shown as information.
DialogType typeOfMessageDlg(TMsgDlgType type)
{
    switch (type) {
    case mtWarning:
        return DialogType::Warning;
    case mtError:
        return DialogType::Error;
    case mtConfirmation:
        return DialogType::Confirmation;
    case mtInformation:
    case mtCustom:
        break;
    }
    return DialogType::Information;
}

// The caption in the user's language, from the program's string table.
std::string captionOfMessageDlg(TMsgDlgType type)
{
    switch (type) {
    case mtWarning:
        return LoadStr(idCaptionWarning);
    case mtError:
        return LoadStr(idCaptionError);
    case mtInformation:
        return LoadStr(idCaptionInformation);
    case mtConfirmation:
        return LoadStr(idCaptionConfirm);
    // mtCustom gets an empty caption.
    case mtCustom:
        break;
    }
    return "";
}

// Maps each VCL button to the answer with the same modal result, for example mbYes to Yes, which
// is 6 and equals mrYes.
DialogAnswer answerOfButton(TMsgDlgBtn button)
{
    switch (button) {
    case mbYes:
        return DialogAnswer::Yes;
    case mbNo:
        return DialogAnswer::No;
    case mbOK:
        return DialogAnswer::Ok;
    case mbCancel:
        return DialogAnswer::Cancel;
    case mbAbort:
        return DialogAnswer::Abort;
    case mbRetry:
        return DialogAnswer::Retry;
    case mbIgnore:
        return DialogAnswer::Ignore;
    }
    return DialogAnswer::Ok;
}

bool hasButton(const DialogRequest &request, DialogAnswer button)
{
    return std::find(request.buttons.begin(), request.buttons.end(), button) != request.buttons.end();
}

// The answer as a modal result; closing without a button counts as Cancel.
int resultOf(DialogAnswer answer)
{
    return answer == DialogAnswer::Close ? static_cast<int>(DialogAnswer::Cancel) : static_cast<int>(answer);
}

} // namespace

int MessageDlg(const std::string &msg, TMsgDlgType type, TMsgDlgButtons buttons, int)
{
    DialogRequest request;
    request.type = typeOfMessageDlg(type);
    request.caption = captionOfMessageDlg(type);
    request.text = msg;
    // With an empty set the request would have no button, and buttons.front() below would have no
    // element to return.
    if (buttons.Empty()) buttons = TMsgDlgButtons() << mbOK;
    // This fixed list sets the order shown, whatever order the set was built in: mbCancel << mbOK
    // and mbOK << mbCancel both show OK, then Cancel.
    for (TMsgDlgBtn button : {mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore})
        if (buttons.Contains(button)) request.buttons.push_back(answerOfButton(button));
    // For example, Yes, No, Cancel has no OK, so Yes is the default; Abort, Retry, Ignore has
    // neither, so the first, Abort, is.
    if (hasButton(request, DialogAnswer::Ok))
        request.defaultButton = DialogAnswer::Ok;
    else if (hasButton(request, DialogAnswer::Yes))
        request.defaultButton = DialogAnswer::Yes;
    else
        request.defaultButton = request.buttons.front();
    return resultOf(ShowDialog(request));
}

// Builds the same request as MessageDlg from the bits of `type`: the icon in bits 4 to 7, the
// button set in bits 0 to 3 and the default button in bits 8 to 11.
int MessageBoxA(HWND, LPCSTR text, LPCSTR caption, UINT type)
{
    DialogRequest request;
    // MB_ICONINFORMATION, no icon and any unknown icon all land in the default branch.
    switch (type & 0xF0) {
    case MB_ICONERROR:
        request.type = DialogType::Error;
        break;
    case MB_ICONWARNING:
        request.type = DialogType::Warning;
        break;
    case MB_ICONQUESTION:
        request.type = DialogType::Confirmation;
        break;
    default:
        request.type = DialogType::Information;
        break;
    }
    request.caption = caption ? caption : "";
    request.text = text ? text : "";
    using A = DialogAnswer;
    // Unknown button sets show OK alone.
    switch (type & 0x0F) {
    case MB_OKCANCEL:
        request.buttons = {A::Ok, A::Cancel};
        break;
    case MB_ABORTRETRYIGNORE:
        request.buttons = {A::Abort, A::Retry, A::Ignore};
        break;
    case MB_YESNOCANCEL:
        request.buttons = {A::Yes, A::No, A::Cancel};
        break;
    case MB_YESNO:
        request.buttons = {A::Yes, A::No};
        break;
    case MB_RETRYCANCEL:
        request.buttons = {A::Retry, A::Cancel};
        break;
    default:
        request.buttons = {A::Ok};
        break;
    }
    // MB_DEFBUTTONn picks the n-th button; one past the last falls back to the first.
    std::size_t defaultIndex = (type >> 8) & 0x0F;
    // For example, MB_YESNO | MB_DEFBUTTON2 is 0x104, and (0x104 >> 8) & 0x0F = 1 picks No.
    // MB_YESNO | MB_DEFBUTTON3 gives 2, past the last of two buttons, so Yes is the default.
    request.defaultButton = request.buttons[defaultIndex < request.buttons.size() ? defaultIndex : 0];
    // The ID constants equal the modal results, so a box closed without a button returns IDCANCEL.
    return resultOf(ShowDialog(request));
}
