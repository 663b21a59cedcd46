/*
 * Supplies the store scan with the real registry, environment and file system, and with a
 * lower-casing function for its sort order. The overload of scan_store_suggestions without
 * parameters passes both to the portable scan, which holds all the logic. Failures turn into empty
 * results here, since the scan treats an unreadable source as absent.
 */
#include "spiele/store_files_win.h"

#include <windows.h>

#include "base/system.h"
#include "base/wide_win.h"
#include "spiele/lower_case.h"

namespace tw {
namespace {

// Read through the registry API rather than reg.exe: reg.exe prints in the
// console's code page, which garbles a Steam folder with non-ASCII letters.
std::optional<std::string> read_steam_path() {
    constexpr const wchar_t* kKey = L"Software\\Valve\\Steam";
    constexpr const wchar_t* kValue = L"SteamPath";
    // The value is read in two calls, size first and then data. If it grows in between, the size
    // is asked for again, at most three times in all.
    for (int attempt = 0; attempt < 3; ++attempt) {
        DWORD bytes = 0;
        if (RegGetValueW(HKEY_CURRENT_USER, kKey, kValue, RRF_RT_REG_SZ, nullptr, nullptr, &bytes) != ERROR_SUCCESS) {
            return std::nullopt;
        }
        // The size is in bytes, so it is halved for UTF-16 units; one more unit leaves room for a
        // terminator.
        std::wstring value(bytes / sizeof(wchar_t) + 1, L'\0');
        bytes = static_cast<DWORD>(value.size() * sizeof(wchar_t));
        const LSTATUS status =
            RegGetValueW(HKEY_CURRENT_USER, kKey, kValue, RRF_RT_REG_SZ, nullptr, value.data(), &bytes);
        if (status == ERROR_MORE_DATA) continue;  // changed between the two calls
        if (status != ERROR_SUCCESS) return std::nullopt;
        // The buffer is longer than the text; cutting at the first null keeps terminators out of
        // the path.
        value.resize(wcsnlen(value.c_str(), value.size()));
        return to_utf8(value);
    }
    return std::nullopt;
}

class WindowsStoreFiles final : public StoreFiles {
public:
    std::optional<std::string> steam_path_value() const override { return read_steam_path(); }

    std::optional<std::string> environment(const char* name) const override { return environment_variable(name); }

    bool exists(const std::string& path) const override {
        return GetFileAttributesW(to_wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
    }

    std::vector<std::string> list_files(const std::string& folder) const override { return files_in_folder(folder); }

    std::optional<std::string> read(const std::string& path) const override {
        auto text = read_file(path);
        if (!text) return std::nullopt;
        return std::move(*text);
    }
};

}  // namespace

// The object is created on first use and lives until the program ends, so callers may keep the
// reference.
const StoreFiles& windows_store_files() {
    static const WindowsStoreFiles files;
    return files;
}

std::string windows_lower_case(std::string_view text) {
    const std::wstring wide = to_wide(text);
    // LCMapStringEx rejects a source length of 0, so empty text is answered before the call.
    if (wide.empty()) return {};
    // Simple lower-casing keeps the length in UTF-16 units.
    std::wstring lower(wide.size(), L'\0');
    // The source length is passed explicitly, so the returned length counts no terminator.
    const int length =
        LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, wide.c_str(), static_cast<int>(wide.size()), lower.data(),
                      static_cast<int>(lower.size()), nullptr, nullptr, 0);
    // If Windows cannot map the text, the table-based mapping still gives a usable sort key.
    if (length <= 0) return lower_case(text);
    lower.resize(static_cast<std::size_t>(length));
    return to_utf8(lower);
}

std::vector<StoreSuggestion> scan_store_suggestions() {
    return scan_store_suggestions(windows_store_files(), windows_lower_case);
}

}  // namespace tw
