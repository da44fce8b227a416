// What the built programs tell the system before any of their code runs: the
// application manifest the loader reads, and the PE header's subsystem and
// minimum Windows version.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <cwchar>
#include <fstream>
#include <iterator>

#include "tests/win32/win32_support.h"

namespace {

// Every program of the product, and whether it has a console of its own.
const char *const programs[] = {"Brenlow.exe", "InstallUser.exe", "Update.exe", "Orlanix.exe"};

// The RT_MANIFEST resource with id 1, as the loader finds it.
std::string manifestOf(const std::string &path)
{
    const HMODULE module = LoadLibraryExA(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!module) return "(cannot load: " + std::to_string(GetLastError()) + ")";
    std::string text;
    if (const HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24))) {
        const HGLOBAL loaded = LoadResource(module, found);
        text.assign(static_cast<const char *>(LockResource(loaded)), SizeofResource(module, found));
    }
    FreeLibrary(module);
    return text;
}

// The fields of the PE optional header that say which system may run the file.
struct PeHeader {
    std::uint16_t subsystem = 0; // 2 windowed, 3 console
    std::uint16_t subsystemMajor = 0, subsystemMinor = 0;
    std::uint16_t osMajor = 0, osMinor = 0;
};

template <typename T> T at(const std::string &bytes, std::size_t offset)
{
    T value{};
    if (offset + sizeof value <= bytes.size()) std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

PeHeader peHeaderOf(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    PeHeader header;
    if (bytes.compare(0, 2, "MZ") != 0) return header;
    const auto pe = at<std::uint32_t>(bytes, 0x3C);
    if (bytes.compare(pe, 4, std::string("PE\0\0", 4)) != 0) return header;
    const std::size_t optional = pe + 4 + 20; // after the signature and the file header
    if (at<std::uint16_t>(bytes, optional) != 0x10B) return header; // a 32-bit image
    header.osMajor = at<std::uint16_t>(bytes, optional + 40);
    header.osMinor = at<std::uint16_t>(bytes, optional + 42);
    header.subsystemMajor = at<std::uint16_t>(bytes, optional + 48);
    header.subsystemMinor = at<std::uint16_t>(bytes, optional + 50);
    header.subsystem = at<std::uint16_t>(bytes, optional + 68);
    return header;
}

bool has(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos;
}

} // namespace

TEST(Win32Programs, EveryProgramCarriesTheManifest)
{
    for (const char *program : programs) {
        SCOPED_TRACE(program);
        const std::string manifest = manifestOf(binDir() + "\\" + program);
        EXPECT_TRUE(has(manifest, R"(<requestedExecutionLevel level="asInvoker" uiAccess="false"/>)")) << manifest;
        for (const char *system : {"{e2011457-1546-43c5-a5fe-008deee3d3f0}", "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",
                                   "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}", "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",
                                   "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"})
            EXPECT_TRUE(has(manifest, std::string("<supportedOS Id=\"") + system + "\"/>")) << system;
        EXPECT_TRUE(has(manifest, ">PerMonitorV2, PerMonitor</dpiAwareness>")) << manifest;
        EXPECT_TRUE(has(manifest, ">true/pm</dpiAware>")) << manifest;
        EXPECT_TRUE(has(manifest, ">UTF-8</activeCodePage>")) << manifest;
    }
}

TEST(Win32Programs, WithoutTheManifestsCodePageTheSystemsAnsiCodePageRules)
{
    // What the tests of names under the ANSI code page rest on: a copy whose
    // manifest lost its code page entry runs with the system's code page.
    WinScratchDir dir;
    const std::string probe = binDir() + "\\code_page_probe.exe";
    copyWithoutUtf8CodePage(probe, dir / "probe.exe");
    const std::string manifest = manifestOf(dir / "probe.exe");
    EXPECT_FALSE(has(manifest, "activeCodePage")) << manifest;
    EXPECT_TRUE(has(manifest, R"(<requestedExecutionLevel level="asInvoker" uiAccess="false"/>)")) << manifest;
    EXPECT_EQ(Child(probe, {}).wait(), 65001u);
    // The system's ANSI code page, as its registry names it.
    wchar_t acp[16] = {};
    DWORD size = sizeof acp;
    ASSERT_EQ(RegGetValueW(HKEY_LOCAL_MACHINE, L"System\\CurrentControlSet\\Control\\Nls\\CodePage", L"ACP",
                           RRF_RT_REG_SZ, nullptr, acp, &size),
              ERROR_SUCCESS);
    ASSERT_NE(std::wcstoul(acp, nullptr, 10), 65001u) << "the system itself has UTF-8 as its code page";
    EXPECT_EQ(Child(dir / "probe.exe", {}).wait(), std::wcstoul(acp, nullptr, 10));
}

TEST(Win32Programs, TheManifestIsInForceAndNamesAreUtf8)
{
    // This test program carries the same manifest: the system reads it, so
    // the A calls speak UTF-8.
    EXPECT_EQ(GetACP(), 65001u);
    WinScratchDir dir;
    const std::string name = dir / "\xD0\x94\xD0\xBC\xD0\xB8\xD1\x82\xD1\x80\xD0\xB8\xD0\xB9 \xE6\x96\x87\xE6\x9B\xB8.txt";
    writeFileText(name, "x");
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW(widen(dir / "*.txt").c_str(), &found);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    FindClose(search);
    EXPECT_EQ(std::wstring(found.cFileName), L"\u0414\u043C\u0438\u0442\u0440\u0438\u0439 \u6587\u66F8.txt");
}

TEST(Win32Programs, WindowedProgramsForVistaAndLater)
{
    for (const char *program : programs) {
        SCOPED_TRACE(program);
        const PeHeader header = peHeaderOf(binDir() + "\\" + program);
        // Windowed: the launcher starts the companions without a console window.
        EXPECT_EQ(header.subsystem, 2);
        EXPECT_EQ(header.subsystemMajor, 6);
        EXPECT_EQ(header.subsystemMinor, 0);
        EXPECT_EQ(header.osMajor, 6);
        EXPECT_EQ(header.osMinor, 0);
    }
    const PeHeader dll = peHeaderOf(binDir() + "\\dravel.dll");
    EXPECT_EQ(dll.subsystemMajor, 6);
    EXPECT_EQ(dll.osMajor, 6);
}
