// The Windows tests run on heaps that fill freed blocks (global flag 0x20,
// FLG_HEAP_ENABLE_FREE_CHECK, set for our programs in the test prefix), so a
// read after free shows garbage instead of the text that was there.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

namespace tw {
namespace {

constexpr DWORD kFreeCheckFlag = 0x20;

std::optional<DWORD> global_flag_of(const wchar_t* program) {
    const std::wstring key =
        std::wstring(L"Software\\Microsoft\\Windows NT\\CurrentVersion\\Image File Execution Options\\") + program;
    DWORD value = 0;
    DWORD size = sizeof value;
    if (RegGetValueW(HKEY_LOCAL_MACHINE, key.c_str(), L"GlobalFlag", RRF_RT_REG_DWORD, nullptr, &value, &size) !=
        ERROR_SUCCESS) {
        return std::nullopt;
    }
    return value;
}

TEST(FreedMemoryHeap, FreedBlocksAreFilled) {
    constexpr std::size_t kSize = 200;
    char* block = static_cast<char*>(std::malloc(kSize));
    ASSERT_NE(block, nullptr);
    // Volatile: the compiler would drop a plain store into a block that is freed next.
    for (std::size_t i = 0; i < kSize; ++i) static_cast<volatile char*>(block)[i] = 'A';
    // The address as a number, so that the compiler sees no use of a freed pointer.
    const auto address = reinterpret_cast<std::uintptr_t>(block);
    std::free(block);
    const auto* freed = reinterpret_cast<const volatile unsigned char*>(address);
    // The heap fills freed blocks with 0xFEEEFEEE; its own links may take the first bytes.
    std::size_t left_as_written = 0;
    std::size_t filled = 0;
    for (std::size_t i = 0; i < kSize; ++i) {
        left_as_written += freed[i] == 'A';
        filled += freed[i] == 0xEE || freed[i] == 0xFE;
    }
    EXPECT_EQ(left_as_written, 0u) << "freed blocks keep their content: global flag 0x20 is not in effect";
    EXPECT_GE(filled, kSize - 32);
}

TEST(FreedMemoryHeap, ProgramAndTestsRunWithTheFlag) {
    for (const wchar_t* program : {L"Taktwerk.exe", L"core_tests.exe", L"e2e_tests.exe"}) {
        const auto flag = global_flag_of(program);
        ASSERT_TRUE(flag.has_value());
        EXPECT_EQ(*flag & kFreeCheckFlag, kFreeCheckFlag);
    }
}

}  // namespace
}  // namespace tw
