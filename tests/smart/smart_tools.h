/*
 * Supplies the test doubles that stand between the SMART code and the system. Both record what
 * they were asked before answering, so a test can check the requests as well as the results.
 * FakeDrives hands out handles that point back into its own map and request list, so it must
 * outlive every handle it has opened.
 */
#pragma once
// SystemTools and DriveAccess for the SMART tests: PowerShell answers as
// scripted, schtasks through the simulation of testing/werkzeuge, drives from
// byte fixtures.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "smart/drive_reader.h"
#include "support/simulated_tools.h"

namespace tw::testing {

class SmartTools : public SimulatedTools {
public:
    struct Call {
        std::string tool;
        std::vector<std::string> args;
    };

    // PowerShell is answered from the field below, whatever its arguments; other tools go on to
    // the simulation, which keeps its own state.
    Result<ToolRun> run(std::string_view tool, const std::vector<std::string>& args) const override {
        calls.push_back({std::string(tool), args});
        if (tool == "WindowsPowerShell\\v1.0\\powershell") return powershell;
        return SimulatedTools::run(tool, args);
    }

    Result<ToolRun> powershell = ToolRun{0, "", ""};  // Wine's stub: exit 0, no output
    // Mutable because run() is const and still has to record.
    mutable std::vector<Call> calls;
};

// One drive: an answer per control code (the query property code answers by
// the request's property id and data type), and the open errors.
struct FakeDrive {
    unsigned long query_open_error = 0;
    unsigned long write_open_error = 0;
    std::optional<Bytes> descriptor;
    // The four answers default to error 50 without bytes, so a test fills in just what its drive
    // is able to answer.
    IoAnswer health_log{50, {}};
    IoAnswer identify{50, {}};
    IoAnswer pass_through{50, {}};
    IoAnswer ata{50, {}};
};

class FakeDrives : public DriveAccess {
public:
    std::expected<std::unique_ptr<OpenDrive>, unsigned long> open(std::uint32_t number, Rights rights) override {
        // Recorded before the lookup, so failed attempts appear in the list too, in the order and
        // with the rights they were made.
        opened.push_back({number, rights});
        const auto found = drives.find(number);
        if (found == drives.end()) return std::unexpected(2ul);
        // Each kind of access has its own error, so a drive can allow queries and still refuse to
        // be opened for writing.
        const unsigned long error =
            rights == Rights::Query ? found->second.query_open_error : found->second.write_open_error;
        if (error != 0) return std::unexpected(error);
        return std::make_unique<Open>(found->second, requests);
    }

    std::map<std::uint32_t, FakeDrive> drives;
    std::vector<std::pair<std::uint32_t, Rights>> opened;
    std::vector<Bytes> requests;

private:
    class Open : public OpenDrive {
    public:
        Open(const FakeDrive& drive, std::vector<Bytes>& requests) : drive_(drive), requests_(requests) {}
        IoAnswer control(std::uint32_t code, const Bytes& request, std::size_t answer_size) override {
            requests_.push_back(request);
            IoAnswer answer = pick(code, request);
            // A longer answer is cut to the caller's buffer, for example 4096 bytes to 1024; a
            // shorter one is left as it is and not padded.
            if (answer.bytes.size() > answer_size) answer.bytes.resize(answer_size);
            return answer;
        }

    private:
        IoAnswer pick(std::uint32_t code, const Bytes& request) const {
            if (code == 0x0004D02C) return drive_.ata;
            if (code == 0x002DD3C0) return drive_.pass_through;
            // The descriptor query is recognised by its length of 12 bytes. Other requests that
            // get this far need at least 13, because byte 12 chooses between identify data and
            // health log.
            if (request.size() == 12) {
                if (!drive_.descriptor) return {1, {}};
                return {0, *drive_.descriptor};
            }
            return request[12] == 1 ? drive_.identify : drive_.health_log;
        }
        // A reference into the map: changes a test makes to the drive after opening still take
        // effect, but erasing the entry would leave it dangling.
        const FakeDrive& drive_;
        std::vector<Bytes>& requests_;
    };
};

}  // namespace tw::testing
