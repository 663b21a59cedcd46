// The safety net's states over sequences of loads, restarts, tray starts and
// ends, its file, and which values it names as suspect.
#include "sicherheitsnetz/safety_net.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "sicherheitsnetz/safety_net_texts.h"

namespace tw {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

const std::string kCard = "SUBSYS_0E3A1DA2|slot-1";

enum class Kind {
    TrayStart,  // a tray starts (and runs from here on)
    Load,       // a write of the profile took
    Wait,       // seconds pass (negative: the clock is set back)
    Event,      // the driver event of a restart
    Factory,    // a pass finds the card at factory values
    CleanEnd,   // "Beenden", log-off, update
    Reboot,     // the computer starts again; a tray still running just vanishes
    Edit,       // the user changes the profile file
    Release,    // "Wieder freigeben"
};

// seconds matters for Wait alone; Reboot passes a fixed 90 s.
struct Step {
    Kind kind;
    int seconds = 0;
};

// The defaults describe a card with nothing against it, so {} in the table means no probation, no
// failure and no lock. locks_said counts announcements over the whole sequence and so outlives an
// edit or a release.
struct Expected {
    bool on_probation = false;
    std::size_t failures = 0;
    bool locked = false;
    std::size_t locks_said = 0;
};

struct Sequence {
    const char* name;
    std::vector<Step> steps;
    Expected expected;
};

// Plays steps against one SafetyNet with a clock of its own, so ten minutes cost no real time.
// Beside the net it keeps the start of the system, the number of edits and the count of locks
// announced.
class Machine {
public:
    // Settles before each step and once after the last, since a Wait itself does not touch the
    // net. In load, 600 s, event, the settling before the event closes the probation, so the event
    // counts nothing. The 10 is the length in minutes.
    void run(const std::vector<Step>& steps) {
        for (const Step& step : steps) {
            settle_probations(net, now_.unix_s, 10);
            apply(step);
        }
        settle_probations(net, now_.unix_s, 10);
    }

    // Looks at the record of the present content only. After an edit the fingerprint is inhalt-1,
    // so the failures and the lock filed under inhalt-0 no longer show, while locks_said stays 1.
    Expected state() const {
        Expected state;
        state.locks_said = locks_said_;
        const auto card = net.cards.find(kCard);
        if (card == net.cards.end()) return state;
        state.on_probation = card->second.probation.has_value();
        for (const ContentRecord& content : card->second.contents) {
            if (content.fingerprint != fingerprint()) continue;
            state.failures = content.failures.size();
            state.locked = content.locked;
        }
        return state;
    }

    SafetyNet net;

private:
    std::string fingerprint() const { return "inhalt-" + std::to_string(edits_); }
    void count(std::optional<NewLock> lock) { locks_said_ += lock.has_value(); }

    void apply(const Step& step) {
        switch (step.kind) {
            case Kind::TrayStart:
                for (const NewLock& lock : note_tray_start(net, now_.unix_s, system_start_)) count(lock);
                break;
            case Kind::Load: begin_probation(net, kCard, {"leise.xml", fingerprint(), now_.unix_s, "", {}}); break;
            case Kind::Wait:
                // Both counters move together, backwards too; the local time in now_ stays as it
                // was.
                now_.unix_s += step.seconds;
                now_.monotonic_s += step.seconds;
                break;
            case Kind::Event:
                for (const NewLock& lock : note_driver_event(net, now_, {{kCard, 1, "leise.xml"}}, std::nullopt)) {
                    count(lock);
                }
                break;
            case Kind::Factory: count(note_factory_values(net, now_, {kCard, 1, "leise.xml"}, std::nullopt)); break;
            case Kind::CleanEnd: note_tray_end(net); break;
            case Kind::Reboot:
                // No note_tray_end here, so a running tray ends uncleanly. The system start lies
                // 30 s before the new now: with a load at 0 and a reboot at 60, now is 150 and the
                // start 120, so the next TrayStart finds a probation older than the system.
                now_.unix_s += 90;
                system_start_ = now_.unix_s - 30;
                break;
            case Kind::Edit: ++edits_; break;
            case Kind::Release: release(net, kCard); break;
        }
    }

    NetTime now_{1'800'000'000, {2027, 1, 15, 14, 0, 0}, 0};
    // 10,000 s before the first step, so a tray start without a Reboot falls in the same boot as
    // the load.
    std::int64_t system_start_ = 1'799'990'000;
    int edits_ = 0;
    std::size_t locks_said_ = 0;
};

constexpr Step kLoad{Kind::Load}, kEvent{Kind::Event}, kFactory{Kind::Factory}, kTrayStart{Kind::TrayStart},
    kCleanEnd{Kind::CleanEnd}, kReboot{Kind::Reboot}, kEdit{Kind::Edit}, kRelease{Kind::Release};
constexpr Step wait(int seconds) {
    return {Kind::Wait, seconds};
}
// Two crashes within a probation each: the content locks.
const std::vector<Step> kTwoCrashes = {kLoad, wait(180), kEvent, wait(3), kLoad, wait(400), kEvent, wait(3)};

std::vector<Step> then(std::vector<Step> first, const std::vector<Step>& more) {
    first.insert(first.end(), more.begin(), more.end());
    return first;
}

TEST(SafetyNet, ProbationStatesOverEventSequences) {
    // Reports 20 s or 3 s apart are one restart, whether the driver event or the factory values
    // come first; 120 s apart they are two. In the last row the clock ends 3000 s before the load
    // and yet the probation counts as passed, so the ten minutes run anew from the jump, which the
    // settling between the two waits gets to see.
    const std::vector<Sequence> sequences = {
        {"quiet 10 min: proven", {kLoad, wait(600)}, {}},
        {"9 min: still on probation", {kLoad, wait(540)}, {true, 0, false, 0}},
        {"restart at 3 min: failure", {kLoad, wait(180), kEvent}, {false, 1, false, 0}},
        {"the reload after it starts a new probation", {kLoad, wait(180), kEvent, wait(3), kLoad}, {true, 1}},
        {"two failures in a row: lock, said once", kTwoCrashes, {false, 2, true, 1}},
        {"a third crash after an explicit load: no second lock",
         then(kTwoCrashes, {kLoad, wait(60), kEvent}),
         {false, 3, true, 1}},
        {"restart outside a probation counts nothing", {kLoad, wait(600), kEvent}, {}},
        {"proven in between: not in a row",
         {kLoad, wait(60), kEvent, wait(3), kLoad, wait(600), kLoad, wait(60), kEvent},
         {false, 1}},
        {"factory values found, then the event 20 s later: one restart",
         {kLoad, wait(60), kFactory, kLoad, wait(20), kEvent},
         {true, 1}},
        {"event, then factory values found 3 s later: one restart",
         {kLoad, wait(60), kEvent, wait(3), kFactory, kLoad},
         {true, 1}},
        {"two restarts two minutes apart: two failures",
         {kLoad, wait(60), kFactory, kLoad, wait(120), kFactory},
         {false, 2, true, 1}},
        {"locked, then the file is edited: fresh", then(kTwoCrashes, {kEdit, kLoad}), {true, 0, false, 1}},
        {"locked, then released: fresh", then(kTwoCrashes, {kRelease}), {false, 0, false, 1}},
        {"clean end closes the probation", {kTrayStart, kLoad, wait(60), kCleanEnd, kReboot, kTrayStart}, {}},
        {"probation from before the computer started, tray ended uncleanly: failure",
         {kTrayStart, kLoad, wait(60), kReboot, kTrayStart},
         {false, 1}},
        {"same boot, tray killed: no failure, the probation goes on",
         {kTrayStart, kLoad, wait(60), kTrayStart},
         {true, 0}},
        {"crash at boot twice: lock at the tray start",
         {kTrayStart, kLoad, wait(60), kReboot, kTrayStart, kLoad, wait(60), kReboot, kTrayStart},
         {false, 2, true, 1}},
        {"clock set back an hour: the probation is not proven early", {kLoad, wait(-3600), wait(300)}, {true}},
        {"clock set back an hour: proven 10 min after the jump", {kLoad, wait(-3600), wait(600)}, {}},
    };
    for (const Sequence& sequence : sequences) {
        Machine machine;
        machine.run(sequence.steps);
        const Expected state = machine.state();
        EXPECT_EQ(state.on_probation, sequence.expected.on_probation) << sequence.name;
        EXPECT_EQ(state.failures, sequence.expected.failures) << sequence.name;
        EXPECT_EQ(state.locked, sequence.expected.locked) << sequence.name;
        EXPECT_EQ(state.locks_said, sequence.expected.locks_said) << sequence.name;
    }
}

TEST(SafetyNet, ADriverEventCountsForEveryCardOnProbationAndIsRecorded) {
    SafetyNet net;
    NetTime now{1'800'000'000, {2027, 1, 15, 14, 2, 0}, 0};
    begin_probation(net, "A", {"a.xml", "fa", now.unix_s - 60, "", {}});
    begin_probation(net, "B", {"b.xml", "fb", now.unix_s - 60, "", {}});
    // A and B are 60 s into a probation, C has none. The event is one restart for all three cards
    // but a failure for A and B alone, and as the first one it locks neither.
    const auto locks = note_driver_event(net, now, {{"A", 1, "a.xml"}, {"B", 2, "b.xml"}, {"C", 3, "c.xml"}}, "Rennen");
    EXPECT_THAT(locks, IsEmpty());
    EXPECT_FALSE(net.cards.at("A").probation);
    EXPECT_EQ(net.cards.at("B").contents.at(0).failures.size(), 1u);
    ASSERT_EQ(net.restarts.size(), 1u);
    // Refers into net.restarts, so it must not be used after the loop below has appended to the
    // vector.
    const DriverRestart& restart = net.restarts[0];
    EXPECT_TRUE(restart.driver_event);
    EXPECT_EQ(restart.game, "Rennen");
    EXPECT_EQ(restart.local, "2027-01-15 14:02:00");
    EXPECT_THAT(restart.cards, ElementsAre(RestartCard{"A", 1, "a.xml", true, std::nullopt},
                                           RestartCard{"B", 2, "b.xml", true, std::nullopt},
                                           RestartCard{"C", 3, "c.xml", false, std::nullopt}));
    // The first time for a card is kept, rounded to one decimal (3.14 to 3.1); the later 9 is
    // refused, and so is a card that was not part of the restart.
    EXPECT_TRUE(note_reload(net, now.unix_s, "A", 3.14));
    EXPECT_FALSE(note_reload(net, now.unix_s, "A", 9));  // timed once
    EXPECT_FALSE(note_reload(net, now.unix_s, "D", 1));  // not on that restart
    EXPECT_EQ(net.restarts[0].cards[0].reload_s, 3.1);
    // Counts the restarts of the given day. On the 15th that is one, shown with the time alone; on
    // the 16th it is none and the last one gets its date. C has no reload time, so the bracket is
    // dropped.
    EXPECT_EQ(restart_summary(net, "A", {2027, 1, 15, 18, 0, 0}),
              "Treiber-Neustarts: 1 heute, zuletzt 14:02 (3,1 s bis neu geladen)");
    EXPECT_EQ(restart_summary(net, "C", {2027, 1, 16, 9, 0, 0}), "Treiber-Neustarts: 0 heute, zuletzt 15.01. 14:02");
    EXPECT_EQ(restart_summary(SafetyNet{}, "A", {2027, 1, 16, 9, 0, 0}), std::nullopt);

    // Steps of 600 s keep the events from merging into one restart. With the first that makes 61,
    // of which the list keeps kKeptRestarts and drops the oldest.
    for (int i = 0; i < 60; ++i) {
        now.unix_s += 600;
        note_driver_event(net, now, {}, std::nullopt);
    }
    EXPECT_EQ(net.restarts.size(), kKeptRestarts);
    EXPECT_EQ(net.restarts.back().unix_s, now.unix_s);
}

// Written whole, read back alike; a damaged file is an empty record, a
// broken entry goes alone, and a lock needs its two failures.
TEST(SafetyNet, FileRoundTripAndDamage) {
    SafetyNet net;
    begin_probation(net, kCard, {"leise.xml", "f1", 1'800'000'000, "2027-01-15 14:00:00", {"GPU-Takt max 2900 MHz"}});
    net.cards[kCard].contents.push_back({"alt.xml",
                                         "f0",
                                         {{1, "2027-01-14 10:00:00"}, {2, "2027-01-14 10:07:00"}},
                                         true,
                                         {"Spannung max 1000 mV (Standard 1150, −13 %)"}});
    net.restarts.push_back(
        {1'800'000'000, "2027-01-15 14:00:00", true, "Rennen", {{kCard, 1, "leise.xml", true, 2.5}}});
    net.tray_since = 1'799'999'000;
    const std::string text = serialize_safety_net(net);
    // Writing the parsed record out again and comparing the texts catches a field that is written
    // but not read, without comparing the structures member by member.
    EXPECT_EQ(serialize_safety_net(parse_safety_net(text)), text);

    // Includes valid JSON of the wrong type, bytes that are not UTF-8 and a file cut in half; none
    // may throw or yield a partial record.
    for (const std::string& damaged :
         std::vector<std::string>{"", "{", "[1,2]", "null", "\xff\xfe", text.substr(0, text.size() / 2)}) {
        const SafetyNet read = parse_safety_net(damaged);
        EXPECT_TRUE(read.cards.empty() && read.restarts.empty() && !read.tray_since) << damaged;
    }

    nlohmann::json edited = nlohmann::json::parse(text);
    // A string where a number is expected costs the card its probation but not the lock filed next
    // to it.
    edited["karten"][kCard]["probe"]["seit"] = "gestern";  // a broken probation …
    edited["neustarts"].push_back({{"zeit", "?"}});        // … and a broken restart
    nlohmann::json one_failure = {{"profil", "x.xml"},
                                  {"fingerabdruck", "fx"},
                                  {"fehlschlaege", nlohmann::json::array({{{"zeit", 5}}})},
                                  {"gesperrt", true}};
    edited["karten"]["ohne"] = {{"inhalte", nlohmann::json::array({one_failure})}};
    const SafetyNet read = parse_safety_net(edited.dump());
    ASSERT_TRUE(read.cards.contains(kCard));
    EXPECT_FALSE(read.cards.at(kCard).probation);
    EXPECT_NE(lock_of(read, kCard, "f0"), nullptr);  // the lock stays
    EXPECT_EQ(read.restarts.size(), 1u);
    EXPECT_EQ(lock_of(read, "ohne", "fx"), nullptr);  // one failure holds nothing back
}

// Builds a row with known limits that can be set; its current value is left alone, as the
// judgement rests on limits, standard and profile value.
ComparisonRow row(unsigned od8_index, std::string label, std::string unit, std::int32_t min, std::int32_t max,
                  std::int32_t standard, std::int32_t profile) {
    ComparisonRow r;
    r.od8_index = od8_index;
    r.label = std::move(label);
    r.unit = std::move(unit);
    r.limits_known = true;
    r.min = min;
    r.max = max;
    r.default_value = standard;
    r.profile_value = profile;
    r.settable = true;
    return r;
}

// Risky means more clock, more power and less voltage; the last case turns each of these round and
// names nothing.
TEST(SafetyNet, StrikingValuesAreTheFurthestInTheRiskyDirection) {
    const auto clock = [](std::int32_t min, std::int32_t max, std::int32_t standard, std::int32_t value) {
        return row(0, "GPU-Takt max", "MHz", min, max, standard, value);
    };
    const auto vram = [](std::int32_t value) { return row(8, "VRAM-Takt max", "MHz", 500, 3000, 2500, value); };
    const auto volt = [](std::int32_t value) { return row(37, "Spannung max", "mV", 500, 1200, 1150, value); };
    const auto power = [](std::int32_t value) { return row(9, "Leistungsgrenze", "%", -10, 15, 0, value); };
    const auto fan = [](std::int32_t value) { return row(20, "Lüfter P1 Drehzahl", "%", 15, 100, 30, value); };
    struct Case {
        const char* name;
        std::vector<ComparisonRow> rows;
        std::vector<std::string> expected;
    };
    // The weight is the distance from the standard divided by the range, and the heaviest two are
    // named, heaviest first. Case one: voltage 150 of 700 is 21 %, clock 400 of 2500 is 16 %,
    // memory 100 of 2500 is 4 % and drops out. The percentage in the text is another one, relative
    // to the standard: 150 of 1150 gives 13 %. With a standard of 0 there is none.
    const std::vector<Case> cases = {
        {"overclock and undervolt",
         {clock(500, 3000, 2500, 2900), volt(1000), vram(2600)},
         {"Spannung max 1000 mV (Standard 1150, −13 %)", "GPU-Takt max 2900 MHz (Standard 2500, +16 %)"}},
        {"against the range, not the standard: 5 of 25 % power beats 400 of 2500 MHz",
         {clock(500, 3000, 2500, 2900), volt(1000), power(5)},
         {"Spannung max 1000 mV (Standard 1150, −13 %)", "Leistungsgrenze 5 % (Standard 0)"}},
        {"power limit at its top beats a small overclock",
         {clock(500, 3000, 2500, 2550), power(15)},
         {"Leistungsgrenze 15 % (Standard 0)", "GPU-Takt max 2550 MHz (Standard 2500, +2 %)"}},
        {"the range decides: 100 MHz on a narrow card weighs more",
         {clock(2400, 2600, 2500, 2600), vram(2900)},
         {"GPU-Takt max 2600 MHz (Standard 2500, +4 %)", "VRAM-Takt max 2900 MHz (Standard 2500, +16 %)"}},
        {"a quiet profile: lower clock, more voltage, fans are no risk",
         {clock(500, 3000, 2500, 2300), volt(1175), fan(20), power(-10)},
         {}},
    };
    for (const Case& c : cases) {
        ProfileComparison comparison;
        comparison.rows = c.rows;
        EXPECT_EQ(striking_values(comparison), c.expected) << c.name;
    }

    ContentRecord locked{"leise.xml",
                         "f",
                         {{1, "2027-01-15 14:02:10"}, {2, "2027-01-15 14:09:55"}},
                         true,
                         {"GPU-Takt max 2900 MHz (Standard 2500, +16 %)"}};
    // Both crashes fall on one day, so the times stand without a date, cut to the minute: 14:09:55
    // becomes 14:09.
    EXPECT_EQ(lock_log_line(1, locked),
              "Tray: GPU 1 – leise.xml gesperrt: 2 Treiber-Abstürze kurz nach dem Laden (14:02, 14:09). Auffällig: "
              "GPU-Takt max 2900 MHz (Standard 2500, +16 %)");
    // Now the first crash lies on the day before the last, which gives it its date. Without
    // striking values a sentence says so in their place.
    locked.failures[0].local = "2027-01-14 23:58:00";
    locked.striking.clear();
    EXPECT_EQ(lock_reason(locked),
              "2 Treiber-Abstürze kurz nach dem Laden (14.01. 23:58, 14:09). Kein Wert geht über "
              "die Standardwerte der Karte hinaus.");
}

}  // namespace
}  // namespace tw
