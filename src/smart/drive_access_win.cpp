/*
 * Opens physical drives by number and sends control calls to them, turning a Windows failure into
 * its error code. The one opener from windows_drives returns a drive object that holds the handle
 * for as long as the object lives. The assertions compare the project's own control codes with
 * those of the Windows headers at build time.
 */
#include "smart/drive_access_win.h"

#include <windows.h>
// after windows.h, which it needs
#include <ntddscsi.h>
#include <winioctl.h>

#include <algorithm>
#include <string>

#include "base/handle_win.h"
#include "smart/storage_layout.h"

namespace tw {
namespace {

#ifdef IOCTL_STORAGE_QUERY_PROPERTY
static_assert(IOCTL_STORAGE_QUERY_PROPERTY == storage::kIoctlStorageQueryProperty);
#endif
#ifdef IOCTL_STORAGE_PROTOCOL_COMMAND
static_assert(IOCTL_STORAGE_PROTOCOL_COMMAND == storage::kIoctlStorageProtocolCommand);
#endif
static_assert(IOCTL_ATA_PASS_THROUGH == storage::kIoctlAtaPassThrough);

class WindowsDrive final : public OpenDrive {
public:
    explicit WindowsDrive(UniqueFileHandle handle) : handle_(std::move(handle)) {}

    IoAnswer control(std::uint32_t code, const Bytes& request, std::size_t answer_size) override {
        // METHOD_BUFFERED: one buffer carries the request in and the answer out.
        Bytes buffer(std::max(request.size(), answer_size), 0);
        // The buffer is as large as the larger side, because the same memory is given to Windows
        // as input and as output.
        std::copy(request.begin(), request.end(), buffer.begin());
        DWORD returned = 0;
        if (!DeviceIoControl(handle_.get(), code, buffer.data(), static_cast<DWORD>(request.size()), buffer.data(),
                             static_cast<DWORD>(answer_size), &returned, nullptr)) {
            return {GetLastError(), {}};
        }
        // Cut to what was really returned, so a short answer fails the decoders' size checks
        // instead of passing as zeros.
        buffer.resize(std::min<std::size_t>(returned, answer_size));
        return {0, std::move(buffer)};
    }

private:
    UniqueFileHandle handle_;
};

class WindowsDrives final : public DriveAccess {
public:
    std::expected<std::unique_ptr<OpenDrive>, unsigned long> open(std::uint32_t number, Rights rights) override {
        const std::wstring path = L"\\\\.\\PhysicalDrive" + std::to_wstring(number);
        // Access 0 is enough for property queries and needs no elevation; pass-through calls need
        // read and write.
        const DWORD access = rights == Rights::Query ? 0 : GENERIC_READ | GENERIC_WRITE;
        UniqueFileHandle handle(
            CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
        if (!handle) return std::unexpected(GetLastError());
        return std::make_unique<WindowsDrive>(std::move(handle));
    }
};

}  // namespace

DriveAccess& windows_drives() {
    static WindowsDrives drives;
    return drives;
}

}  // namespace tw
