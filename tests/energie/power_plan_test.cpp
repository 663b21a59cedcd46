/*
 * Checks how powercfg output becomes GUIDs, setting values and error messages, without starting
 * the program. The text tests feed literal output straight to the parsers. The Powercfg tests hand
 * a scripted tool runner to the calling functions, so one prepared result decides what the layers
 * above it see. GUIDs come back in lower case whatever the case of the input, which lets them be
 * compared as plain text.
 */
#include "energie/power_plan.h"

#include <gtest/gtest.h>

#include <map>

namespace tw {
namespace {

// Answers every tool with one prepared result and records the arguments.
class ScriptedTools : public SystemTools {
public:
    explicit ScriptedTools(Result<ToolRun> answer) : answer_(std::move(answer)) {}
    Result<ToolRun> run(std::string_view tool, const std::vector<std::string>& args) const override {
        // Keeps the tool name and the first argument only, as in "powercfg /list"; later arguments
        // are dropped.
        calls.push_back(std::string(tool) + " " + (args.empty() ? "" : args[0]));
        return answer_;
    }
    ElevatedRun run_elevated_cmd(const std::string&) const override { return {}; }
    std::string system_folder() const override { return "C:\\Windows\\System32"; }
    Result<std::string> running_program() const override { return fail("-"); }
    mutable std::vector<std::string> calls;

private:
    Result<ToolRun> answer_;
};

TEST(PowerPlanText, FindsTheFirstGuidShapedRun) {
    // A run of hex digits and dashes counts only as a whole, with 36 characters and the dashes in
    // their places. The x and y in the second text are no hex digits and so end the run, while the
    // a in the third makes it 37 long. The fourth text starts with a run of 36 whose first dash
    // comes one digit late.
    const std::pair<const char*, std::optional<const char*>> cases[] = {
        {"Power Scheme GUID: 381B4222-F694-41F0-9685-FF5BB260DF2E  (Balanced)", "381b4222-f694-41f0-9685-ff5bb260df2e"},
        {"x381b4222-f694-41f0-9685-ff5bb260df2ey", "381b4222-f694-41f0-9685-ff5bb260df2e"},
        // a run of 37 characters is not a GUID, a later one is
        {"a381b4222-f694-41f0-9685-ff5bb260df2e 00000000-0000-0000-0000-000000000000",
         "00000000-0000-0000-0000-000000000000"},
        // dashes in the wrong places
        {"381b42220-f694-41f0-9685-ff5bb260df2 961cc777-2547-4f9d-8174-7d86181b8a7a",
         "961cc777-2547-4f9d-8174-7d86181b8a7a"},
        {"(961cc777-2547-4f9d-8174-7d86181b8a7a)", "961cc777-2547-4f9d-8174-7d86181b8a7a"},
        {"381b4222-f694-41f0-9685-ff5bb260df2", std::nullopt},
        {"381b4222-f694-41f0-9685-ff5bb260dg2e", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(find_guid(text), expected ? std::optional<std::string>(*expected) : std::nullopt) << text;
    }
}

TEST(PowerPlanText, ActiveSchemeIsTheGuidAfterTheColon) {
    EXPECT_EQ(parse_active_scheme("Energieschema-GUID: 381b4222-f694-41f0-9685-ff5bb260df2e  (Ausbalanciert)\r\n"),
              "381b4222-f694-41f0-9685-ff5bb260df2e");
    // A GUID before the colon does not count; the next line with one does.
    EXPECT_EQ(parse_active_scheme("381b4222-f694-41f0-9685-ff5bb260df2e: nichts\r\nAktiv: "
                                  "8C5E7FDA-E8BF-4A96-9A85-A6E23A8C635C\r\n"),
              "8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c");
    // A line needs both parts: the first has a GUID but no colon, the second has neither.
    EXPECT_EQ(parse_active_scheme("381b4222-f694-41f0-9685-ff5bb260df2e\r\nkein Doppelpunkt"), std::nullopt);
}

// One /qh answer per language, as Windows prints it (German names carry a
// console code page byte).
constexpr const char* kQueryGerman =
    "Energieschema-GUID: 381b4222-f694-41f0-9685-ff5bb260df2e  (Ausbalanciert)\r\n"
    "  GUID-Alias: SCHEME_BALANCED\r\n"
    "  Untergruppen-GUID: 54533251-82be-4824-96c1-47b60b740d00  (Prozessorenergieverwaltung)\r\n"
    "    GUID-Alias: SUB_PROCESSOR\r\n"
    "    Energieeinstellungs-GUID: 893dee8e-2bef-41e0-89c6-b55d0929964c  (Minimaler "
    "Leistungszustand)\r\n"
    "      GUID-Alias: PROCTHROTTLEMIN\r\n"
    "      Minimaler m\x94glicher Wert: 0x00000000\r\n"
    "      Maximaler m\x94glicher Wert: 0x00000064\r\n"
    "    Aktueller Wechselstromeinstellungsindex: 0x00000005\r\n"
    "    Aktueller Gleichstromeinstellungsindex: 0x00000064\r\n"
    "    Energieeinstellungs-GUID: BE337238-0D82-4146-A960-4F3749D470C7  (Boost)\r\n"
    "      GUID-Alias: PERFBOOSTMODE\r\n"
    "    Aktueller Wechselstromeinstellungsindex: 0X00000002\r\n"
    "    Aktueller Gleichstromeinstellungsindex: 0x00000001\r\n";

// Differs from the German text in details that must not matter: LF instead of CRLF, a lower-case
// boost GUID, an extra increment line, and +2 instead of 0X00000002. The possible minimum and
// maximum also carry a hex number after a colon and must not be taken for the current value.
constexpr const char* kQueryEnglish =
    "Power Scheme GUID: 381b4222-f694-41f0-9685-ff5bb260df2e  (Balanced)\n"
    "  GUID Alias: SCHEME_BALANCED\n"
    "  Subgroup GUID: 54533251-82be-4824-96c1-47b60b740d00  (Processor power management)\n"
    "    GUID Alias: SUB_PROCESSOR\n"
    "    Power Setting GUID: 893dee8e-2bef-41e0-89c6-b55d0929964c  (Minimum processor state)\n"
    "      GUID Alias: PROCTHROTTLEMIN\n"
    "      Minimum Possible Setting: 0x00000000\n"
    "      Maximum Possible Setting: 0x00000064\n"
    "      Possible Settings increment: 0x00000001\n"
    "    Current AC Power Setting Index: 0x00000005\n"
    "    Current DC Power Setting Index: 0x00000064\n"
    "    Power Setting GUID: be337238-0d82-4146-a960-4f3749d470c7  (Processor performance boost "
    "mode)\n"
    "      GUID Alias: PERFBOOSTMODE\n"
    "    Current AC Power Setting Index: +2\n"
    "    Current DC Power Setting Index: 0x00000001\n";

TEST(PowerPlanText, GermanAndEnglishQueriesGiveTheSameAcValues) {
    // The AC index is wanted, not the DC one below it: 5 and not 0x64, 2 and not 1. The scheme and
    // subgroup GUIDs get no entry.
    const ProcessorValues expected{{"893dee8e-2bef-41e0-89c6-b55d0929964c", 5},
                                   {"be337238-0d82-4146-a960-4f3749d470c7", 2}};
    EXPECT_EQ(parse_processor_values(kQueryGerman), expected);
    EXPECT_EQ(parse_processor_values(kQueryEnglish), expected);
}

TEST(PowerPlanText, ValuesNeedAHeaderAndAHexNumber) {
    // A setting whose value cannot be used is left out of the result instead of appearing with 0.
    // 0x100000000 is 2^32, one more than 32 bits can hold. The last value has twelve digits yet is
    // accepted, since its leading zeros leave 0xFFFFFFFF: the size counts, not the number of
    // digits.
    const char* text =
        "Current AC Power Setting Index: 0x00000007\n"  // before any setting header
        "Power Setting GUID: 0cc5b647-c1df-4637-891a-dec35c318583\n"
        "Current AC Power Setting Index: 0xZZ\n"
        "Power Setting GUID: 93b8b6dc-0698-4d1c-9ee4-0644e900c85d\n"
        "Current AC Power Setting Index: 0x100000000\n"
        "Power Setting GUID: 36687f9e-e3a5-4dbf-b1dc-15eb381c6863\n"
        "Current AC Power Setting Index 0x21\n"  // no colon
        "Power Setting GUID: bc5038f7-23e0-4960-96da-33abaf5935ec\n"
        "Current AC Power Setting Index:   0x0000FFFFFFFF  \n";
    EXPECT_EQ(parse_processor_values(text), (ProcessorValues{{"bc5038f7-23e0-4960-96da-33abaf5935ec", 0xFFFFFFFFu}}));
}

TEST(Powercfg, FailuresBecomeGermanTexts) {
    const ScriptedTools not_startable(fail("Das System kann die angegebene Datei nicht finden."));
    EXPECT_EQ(run_powercfg(not_startable, {"/list"}).error(),
              "powercfg nicht startbar: Das System kann die angegebene Datei nicht finden.");

    // Exit code 1 turns the output into the message. Arguments are joined with spaces and without
    // quotes, so the empty last one leaves a space before the colon. Both streams are put together
    // and trimmed at the outer ends only, which keeps the CRLF between them.
    const ScriptedTools refusing(ToolRun{1, "\r\n  Ungültige Parameter\r\n", " (stderr)\r\n"});
    EXPECT_EQ(run_powercfg(refusing, {"/setactive", "x y", ""}).error(),
              "powercfg /setactive x y : Ungültige Parameter\r\n (stderr)");

    // With exit code 0 only the standard output is returned, untrimmed, and the warning is
    // dropped. The byte 0xFF is not valid UTF-8 and becomes U+FFFD, the bytes EF BF BD.
    const ScriptedTools answering(ToolRun{0, "ok \xFF\r\n", "Warnung"});
    EXPECT_EQ(run_powercfg(answering, {"/list"}).value(), "ok \xEF\xBF\xBD\r\n");
}

TEST(Powercfg, QueriesFallBackQuietly) {
    const ScriptedTools refusing(ToolRun{1, "Fehler", ""});
    // The first three calls hide the tool's own text, so a caller of scheme_exists cannot tell a
    // failed query from an absent scheme. Reading the values passes on the command line and
    // "Fehler".
    EXPECT_EQ(active_scheme(refusing).error(), "Aktiver Energieplan nicht lesbar");
    EXPECT_EQ(active_overlay(refusing), std::nullopt);
    EXPECT_FALSE(scheme_exists(refusing, "381b4222-f694-41f0-9685-ff5bb260df2e"));
    EXPECT_EQ(read_processor_values(refusing, "381b4222-f694-41f0-9685-ff5bb260df2e").error(),
              "powercfg /qh 381b4222-f694-41f0-9685-ff5bb260df2e "
              "54533251-82be-4824-96c1-47b60b740d00: Fehler");

    // A successful run without a GUID ends in the same error as a failed one.
    const ScriptedTools without_guid(ToolRun{0, "Power Scheme GUID: (none)\r\n", ""});
    EXPECT_EQ(active_scheme(without_guid).error(), "Aktiver Energieplan nicht lesbar");

    const ScriptedTools listing(
        ToolRun{0, "Power Scheme GUID: 381B4222-F694-41F0-9685-FF5BB260DF2E  (Balanced) *\r\n", ""});
    // The listing has the GUID in upper case and the question has it in lower case, so case must
    // not decide the match.
    EXPECT_TRUE(scheme_exists(listing, "381b4222-f694-41f0-9685-ff5bb260df2e"));
    EXPECT_FALSE(scheme_exists(listing, "8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c"));
    EXPECT_EQ(listing.calls.back(), "powercfg /list");
}

}  // namespace
}  // namespace tw
