/*
 * Passes the text from CommandLineText to WinMain as its command line, with null handles and show
 * flag 0.
 */
#include "launcher/Brenlow.h"
#include "platform/params.h"

int main()
{
    std::string text = CommandLineText();
    return WinMain(nullptr, nullptr, text.data(), 0);
}
