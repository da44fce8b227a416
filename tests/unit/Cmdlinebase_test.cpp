// The launcher's command line: run modes, the pass-through string, and the
// parser's reports, each parse in a process of its own.
#include <gtest/gtest.h>

#include <sstream>

#include "launcher/Brenlow.h"
#include "platform/params.h"
#include "tests/support/child_process.h"

namespace {

// What one parse in the child reported; mode is -1 when its field came back empty.
struct Parsed {
    bool ok;
    int mode;
    bool debug;
    std::string rest;
    std::string out;
    std::string err;
};

// Parses in a child process, so the parameters set and the parser's state never reach the next
// case. The child joins six fields with 0x1f, and bools stream as 1 or 0.
Parsed parseInChild(const std::vector<std::string> &params)
{
    const ChildResult child = runInChild([&params] {
        SetParams(params);
        MyCmdLine line;
        const bool ok = line.parse();
        std::ostringstream text;
        text << ok << '\x1f' << line.runMode() << '\x1f' << line.isUpdateDebugMode() << '\x1f' << line.passThroughArgs()
             << '\x1f' << line.outputText() << '\x1f' << line.errorText();
        return text.str();
    });
    // A child that failed still has its output split, so the field checks report too.
    EXPECT_EQ(child.exitCode, 0);
    std::vector<std::string> parts;
    std::stringstream in(child.output);
    for (std::string part; std::getline(in, part, '\x1f');)
        parts.push_back(part);
    // getline drops a trailing empty field, so output ending in an empty errorText gives five
    // parts; resize adds the sixth as empty.
    parts.resize(6);
    return {parts[0] == "1", parts[1].empty() ? -1 : std::stoi(parts[1]), parts[2] == "1", parts[3], parts[4],
            parts[5]};
}

// One command line and what the parse should give; mode, debug and rest are checked only when ok
// is true.
struct Case {
    std::vector<std::string> params;
    bool ok;
    int mode;
    bool debug;
    std::string rest;
};

} // namespace

TEST(CommandLine, ModesSwitchesAndPassThrough)
{
    const Case cases[] = {
        {{}, true, modeRunOnly, false, ""},
        {{"-u", "-q"}, true, modeUpdate, false, ""},
        {{"--update_run"}, true, modeUpdateAndRun, false, ""},
        {{"-d"}, true, modeRunOnly, true, ""},
        {{"-q", "--update_debug_mode"}, true, modeUpdateAndRun, true, ""},
        {{"-q", "--", "-u", "/open", "My File.txt"}, true, modeUpdateAndRun, false, "-u /open \"My File.txt\""},
        {{"--"}, true, modeRunOnly, false, ""},
        {{"--", "a", "--", "b"}, true, modeRunOnly, false, "a -- b"},
        {{"--ignore_rest", "a", "b"}, true, modeRunOnly, false, ""},
        // Quoted so that the child's command line gives each one back.
        {{"--", "tab\there"}, true, modeRunOnly, false, "\"tab\there\""},
        {{"--", "", "x"}, true, modeRunOnly, false, "\"\" x"},
        {{"--", "C:\\My Dir\\", "next"}, true, modeRunOnly, false, "\"C:\\My Dir\\\\\" next"},
        {{"--", "say \"hi\""}, true, modeRunOnly, false, "\"say \\\"hi\\\"\""},
        {{"-u", "-u"}, false, modeRunOnly, false, ""},
        {{"/x"}, false, modeRunOnly, false, ""},
    };
    // The trace names the case by its parameters, e.g. "[-u][-q]", and shows an empty parameter as
    // "[]".
    for (const Case &c : cases) {
        std::string name;
        for (const auto &p : c.params)
            name += "[" + p + "]";
        SCOPED_TRACE(name);
        const Parsed parsed = parseInChild(c.params);
        EXPECT_EQ(parsed.ok, c.ok);
        // For cases that should fail, only the two reports are checked, not mode or rest.
        if (c.ok) {
            EXPECT_EQ(parsed.mode, c.mode);
            EXPECT_EQ(parsed.debug, c.debug);
            EXPECT_EQ(parsed.rest, c.rest);
            EXPECT_EQ(parsed.err, "");
        } else {
            // The report names the argument on the error stream; the usage
            // goes to the output stream.
            EXPECT_NE(parsed.err.find("PARSE ERROR"), std::string::npos) << parsed.err;
            EXPECT_NE(parsed.out.find("USAGE"), std::string::npos) << parsed.out;
        }
    }
}

TEST(CommandLine, ErrorReportNamesTheArgument)
{
    // The single bad argument must appear in the error text.
    const Parsed parsed = parseInChild({"/x"});
    EXPECT_FALSE(parsed.ok);
    EXPECT_NE(parsed.err.find("/x"), std::string::npos) << parsed.err;
    const Parsed twice = parseInChild({"-u", "-u"});
    EXPECT_NE(twice.err.find("update"), std::string::npos) << twice.err;
}

TEST(CommandLine, HelpAndVersionPrintAndTheRunGoesOn)
{
    for (const char *help : {"-h", "--help"}) {
        const Parsed parsed = parseInChild({help, "-q"});
        EXPECT_TRUE(parsed.ok) << help;
        EXPECT_EQ(parsed.mode, modeUpdateAndRun);
        EXPECT_NE(parsed.out.find("Check for updates."), std::string::npos) << parsed.out;
        EXPECT_NE(parsed.out.find("Brenlow."), std::string::npos);
    }
    for (const char *version : {"-v", "--version"}) {
        const Parsed parsed = parseInChild({version});
        EXPECT_TRUE(parsed.ok) << version;
        EXPECT_EQ(parsed.mode, modeRunOnly);
        EXPECT_NE(parsed.out.find("none"), std::string::npos) << parsed.out;
    }
}

TEST(CommandLine, CommandLineTextQuotesWhatWouldNotComeBack)
{
    const ChildResult child = runInChild([] {
        SetParams({"-q", "--", "two words", "", "x", "a\"b"});
        return CommandLineText();
    });
    EXPECT_EQ(child.output, "-q -- \"two words\" \"\" x \"a\\\"b\"");
}
