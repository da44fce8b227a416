/*
 * Runs the built reg tool within the registry fixture and reads keys back through reg export,
 * reducing the exported file to plain LF text.
 */
#include "tests/support/reg_tool_fixture.h"

#include <cstdio>

#include "tests/support/files.h"

namespace regtest {

ProgramResult RegToolFixture::reg(std::vector<std::string> args)
{
    // The program path goes in as argv[0]; args is taken by value, so the caller's list is left
    // unchanged.
    args.insert(args.begin(), builtProgram("reg"));
    return runProgram(args);
}

void RegToolFixture::regOk(const std::vector<std::string> &args)
{
    ProgramResult r = reg(args);
    // On failure the ASSERT returns from the method and skips the output check; reg's standard
    // error is shown with the failure.
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "The operation completed successfully.\n");
}

std::string RegToolFixture::file(const std::string &name, const std::string &text)
{
    std::string path = dir + "/" + name;
    writeTextFile(path, text);
    return path;
}

std::string RegToolFixture::exported(const std::string &key)
{
    std::string path = dir + "/exported-by-fixture.reg";
    // Removed first, so a failed export cannot leave an earlier file behind to be read.
    std::remove(path.c_str());
    if (reg({"export", key, path, "/y"}).exitCode != 0) return "";
    std::string bytes = readTextFile(path), text;
    // UTF-16LE with its byte-order mark: the tests' text is ASCII.
    if (bytes.size() >= 2 && bytes[0] == '\xff' && bytes[1] == '\xfe') {
        for (size_t i = 2; i + 1 < bytes.size(); i += 2)
            text += bytes[i];
    } else {
        text = bytes;
    }
    std::string lines;
    for (char c : text)
        if (c != '\r') lines += c;
    // Everything up to the first blank line is the header; when there is no blank line, the whole
    // text is returned.
    size_t body = lines.find("\n\n");
    return body == std::string::npos ? lines : lines.substr(body + 2);
}

} // namespace regtest
