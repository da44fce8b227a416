/*
 * Builds the command-line parser and runs its parse. CmdLineParser replaces TCLAP's output and its
 * help and version switches with ones that never end the process. CmdLineBase::parse has the
 * subclass define the arguments, then copies the process parameters into a malloc'd argv. It runs
 * the parse with cout and cerr redirected into buffers and keeps both captured texts. It also
 * records where the first "--" stands, which restCommandLine later uses to rebuild the trailing
 * arguments.
 */
#include "cmdline/Cmdlinebase.h"

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <new>
#include <sstream>
#include <vector>

#include "platform/cmdline_quote.h"
#include "platform/params.h"

// ---- CmdLineParser ----

CmdLineParser::CmdLineParser(const std::string &message, char delimiter, const std::string &version)
    : TCLAP::CmdLine(message, delimiter, version, false), output(std::make_unique<Output>())
{
    // The parser keeps only the raw pointer, while the unique_ptr member owns the Output for as
    // long as the parser lives.
    setOutput(output.get());
    // The release's own help and version switches end the process; these
    // print the same texts and let the parse go on.
    helpVisitor = std::make_unique<PrintVisitor>(*this, PrintVisitor::What::usage);
    // The switch gets the visitor's raw pointer, and TCLAP calls visit() when the switch is
    // matched during the parse.
    helpSwitch =
        std::make_unique<TCLAP::SwitchArg>("h", "help", "Displays usage information.", false, helpVisitor.get());
    add(*helpSwitch);
    versionVisitor = std::make_unique<PrintVisitor>(*this, PrintVisitor::What::version);
    versionSwitch = std::make_unique<TCLAP::SwitchArg>("v", "version", "Displays version information.", false,
                                                       versionVisitor.get());
    add(*versionSwitch);
}

// Writes the report to cerr and the usage through StdOutput, then rethrows the error.
void CmdLineParser::Output::failure(TCLAP::CmdLineInterface &cmd, TCLAP::ArgException &error)
{
    std::cerr << "PARSE ERROR: " << error.argId() << std::endl << "             " << error.error() << std::endl;
    usage(cmd);
    // The throw leaves cmd->parse, and CmdLineBase::parse catches it and records a failed parse
    // instead of exiting.
    throw error;
}

void CmdLineParser::PrintVisitor::visit()
{
    if (what == What::usage)
        parser.output->usage(parser);
    else
        parser.output->version(parser);
}

// ---- CmdLineBase ----

bool CmdLineBase::parse()
{
    // Runs before the streams are captured, so an exception here leaves cout and cerr untouched
    // and reaches the caller.
    defineArguments();

    char **argv = nullptr;
    int argc = 0;
    makeArgv(argv, argc);

    std::stringbuf outBuffer;
    std::stringbuf errBuffer;
    std::streambuf *const previousOut = std::cout.rdbuf(&outBuffer);
    std::streambuf *const previousErr = std::cerr.rdbuf(&errBuffer);

    try {
        cmd->parse(argc, argv);
        parsed = 1;
    } catch (...) {
        parsed = 0;
    }

    outText = outBuffer.str();
    errText = errBuffer.str();

    // Both streams get their earlier buffers back before the argv is scanned and freed, so later
    // output reaches the console again.
    std::cerr.rdbuf(previousErr);
    std::cout.rdbuf(previousOut);

    // argv[i] is a copy of ParamStr(i), so the index found here can be used directly with ParamStr
    // in restCommandLine.
    dashIndex = findDoubleDash(argv, argc);

    for (int i = 0; i < argc; ++i)
        std::free(argv[i]);
    std::free(argv);

    return parsed != 0;
}

void CmdLineBase::makeArgv(char **&argv, int &argc)
{
    // Slot 0 holds the program name, so three parameters give argc 4.
    argc = ParamCount() + 1;
    argv = static_cast<char **>(std::malloc(sizeof(char *) * static_cast<std::size_t>(argc)));
    if (!argv) throw std::bad_alloc();
    for (int i = 0; i < argc; ++i) {
        argv[i] = strdup(ParamStr(i).c_str());
        // On a failed copy, this frees the strings already made and the array and leaves argv
        // null, then reports bad_alloc.
        if (!argv[i]) {
            for (int j = 0; j < i; ++j)
                std::free(argv[j]);
            std::free(argv);
            argv = nullptr;
            throw std::bad_alloc();
        }
    }
}

int CmdLineBase::findDoubleDash(char **argv, int argc)
{
    for (int i = 0; i < argc; ++i)
        if (std::strcmp(argv[i], "--") == 0) return i;
    return -1;
}

std::string CmdLineBase::restCommandLine() const
{
    std::vector<std::string> rest;
    if (dashIndex == -1) return std::string();
    // Example: parameters a -- b c give dashIndex 2, so ParamStr(3) and ParamStr(4), "b" and "c",
    // are joined.
    for (int i = dashIndex + 1; i <= ParamCount(); ++i)
        rest.push_back(ParamStr(i));
    return joinArguments(rest);
}
