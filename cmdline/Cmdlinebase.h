// Adapts the process's command line to the TCLAP parser: runs the parse with
// the standard streams captured, turns every outcome into a flag, and
// rebuilds the parameters after the first "--" into one argument string.
#pragma once

#include <memory>
#include <string>

#include <tclap/CmdLine.h>
#include <tclap/StdOutput.h>

// A TCLAP parser that never ends the process. Its help and version switches
// print and let the parse go on; a parse error writes its report to the
// standard error stream and the usage to the standard output stream, then
// raises TCLAP::ArgException.
class CmdLineParser : public TCLAP::CmdLine {
public:
    CmdLineParser(const std::string &message, char delimiter, const std::string &version);

private:
    class Output : public TCLAP::StdOutput {
    public:
        void failure(TCLAP::CmdLineInterface &cmd, TCLAP::ArgException &error) override;
    };

    class PrintVisitor : public TCLAP::Visitor {
    public:
        enum class What { usage, version };
        PrintVisitor(CmdLineParser &parser, What what) : parser(parser), what(what) {}
        void visit() override;

    private:
        CmdLineParser &parser;
        What what;
    };

    std::unique_ptr<Output> output;
    std::unique_ptr<PrintVisitor> helpVisitor;
    std::unique_ptr<PrintVisitor> versionVisitor;
    std::unique_ptr<TCLAP::SwitchArg> helpSwitch;
    std::unique_ptr<TCLAP::SwitchArg> versionSwitch;
};

class CmdLineBase {
public:
    CmdLineBase() = default;
    virtual ~CmdLineBase() = default;
    CmdLineBase(const CmdLineBase &) = delete;
    CmdLineBase &operator=(const CmdLineBase &) = delete;

    // True when the parser accepted the command line. Never raises for a
    // parse error; a failure while the arguments are defined passes on.
    bool parse();
    std::string outputText() const { return outText; }
    std::string errorText() const { return errText; }
    // The parameters after the first "--", each quoted so that the child's
    // command line gives it back unchanged (quoteArgument of the platform),
    // joined by blanks; empty when there are none.
    std::string restCommandLine() const;

protected:
    // Creates the parser, stores it in `cmd`, and adds the switches.
    virtual void defineArguments() = 0;

    TCLAP::CmdLine *cmd = nullptr;

private:
    static void makeArgv(char **&argv, int &argc);
    static int findDoubleDash(char **argv, int argc);

    std::string outText;
    std::string errText;
    int dashIndex = -1;
    int parsed = 0;
};
