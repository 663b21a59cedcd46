/*
 * Keeps the record of which profile contents were on a card when its driver failed, and locks a
 * content after repeated failures. A load opens a probation on its card; it either lasts its
 * minutes in settle_probations() and clears the failures, or is ended by count_failure(), which
 * adds one. Driver events, factory values and a tray start after a crash all lead to
 * count_failure(), and the restart list keeps one restart from being counted twice. The functions
 * change the SafetyNet they are given, and the last part turns it into JSON text and back.
 */
#include "sicherheitsnetz/safety_net.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <tuple>

#include <nlohmann/json.hpp>

namespace tw {
namespace {

using nlohmann::json;

constexpr int kFileVersion = 1;
// Old failures of a content say nothing more once it locked; the list stays short.
constexpr std::size_t kKeptFailures = 10;
// Contents with failures per card; the oldest unlocked ones go first.
constexpr std::size_t kKeptContents = 20;

// Contents are told apart by fingerprint, not by file name, so a renamed file keeps its failures.
// The reference is valid only until card.contents grows or shrinks.
ContentRecord& content_of(CardNet& card, const Probation& probation) {
    for (ContentRecord& content : card.contents) {
        if (content.fingerprint == probation.fingerprint) return content;
    }
    card.contents.push_back({probation.profile_file, probation.fingerprint, {}, false, {}});
    return card.contents.back();
}

void keep_few_contents(CardNet& card) {
    while (card.contents.size() > kKeptContents) {
        // New contents are appended, so the first unlocked one is the oldest. If all are locked,
        // the oldest lock has to go.
        const auto unlocked = std::ranges::find_if(card.contents, [](const ContentRecord& c) { return !c.locked; });
        card.contents.erase(unlocked != card.contents.end() ? unlocked : card.contents.begin());
    }
}

bool same_restart(const DriverRestart& restart, std::int64_t now_s) {
    // Either order: a clock that jumped must not split or join more than a minute.
    return std::llabs(now_s - restart.unix_s) <= kSameRestartS;
}

DriverRestart& new_restart(SafetyNet& net, const NetTime& now, bool driver_event,
                           const std::optional<std::string>& game) {
    net.restarts.push_back({now.unix_s, format_time_stamp(now.local), driver_event, game, {}});
    // The oldest restarts are cut from the front, so the new one stays last and back() is the
    // entry just added.
    if (net.restarts.size() > kKeptRestarts) {
        net.restarts.erase(net.restarts.begin(), net.restarts.end() - kKeptRestarts);
    }
    return net.restarts.back();
}

RestartCard* card_in(DriverRestart& restart, const std::string& card_key) {
    const auto found = std::ranges::find(restart.cards, card_key, &RestartCard::card_key);
    return found != restart.cards.end() ? &*found : nullptr;
}

Failure failure_at(const NetTime& now) {
    return {now.unix_s, format_time_stamp(now.local)};
}

// --- the file -----------------------------------------------------------------

json strings(const std::vector<std::string>& texts) {
    return texts;
}

json probation_json(const Probation& p) {
    // Pairs that begin with a string make nlohmann::json build an object from these braces, not an
    // array.
    return {{"profil", p.profile_file},
            {"fingerabdruck", p.fingerprint},
            {"seit", p.since_s},
            {"seit_lokal", p.since_local},
            {"auffaellig", strings(p.striking)}};
}

json content_json(const ContentRecord& c) {
    // Set to an array at once, because a default json is null and an empty list would be written
    // as such.
    json failures = json::array();
    for (const Failure& f : c.failures) failures.push_back({{"zeit", f.unix_s}, {"lokal", f.local}});
    return {{"profil", c.profile_file},
            {"fingerabdruck", c.fingerprint},
            {"fehlschlaege", failures},
            {"gesperrt", c.locked},
            {"auffaellig", strings(c.striking)}};
}

json restart_json(const DriverRestart& r) {
    json cards = json::array();
    for (const RestartCard& c : r.cards) {
        cards.push_back({{"karte", c.card_key},
                         {"gpu", c.gpu},
                         {"profil", c.profile_file},
                         {"fehlschlag", c.failure},
                         {"sekunden", c.reload_s ? json(*c.reload_s) : json(nullptr)}});
    }
    return {{"zeit", r.unix_s},
            {"lokal", r.local},
            {"treiber_ereignis", r.driver_event},
            {"spiel", r.game ? json(*r.game) : json(nullptr)},
            {"karten", cards}};
}

// More tolerant than the other reads: an element that is not a string is dropped, and the entry
// around it stays.
std::vector<std::string> strings_of(const json& value) {
    std::vector<std::string> texts;
    if (!value.is_array()) return texts;
    for (const json& text : value) {
        if (text.is_string()) texts.push_back(text.get<std::string>());
    }
    return texts;
}

// Each read throws on a wrong type; the caller leaves that entry out.
Probation probation_of(const json& p) {
    // at() throws when the key is missing. value() uses its default for a missing key but still
    // throws on a wrong type.
    return {p.at("profil").get<std::string>(), p.at("fingerabdruck").get<std::string>(),
            p.at("seit").get<std::int64_t>(), p.value("seit_lokal", std::string()),
            strings_of(p.value("auffaellig", json::array()))};
}

ContentRecord content_of_json(const json& c) {
    ContentRecord content{c.at("profil").get<std::string>(),
                          c.at("fingerabdruck").get<std::string>(),
                          {},
                          false,
                          strings_of(c.value("auffaellig", json::array()))};
    // A broken failure entry throws out of this function, so the whole content is left out, not
    // just that failure.
    for (const json& f : c.at("fehlschlaege")) {
        content.failures.push_back({f.at("zeit").get<std::int64_t>(), f.value("lokal", std::string())});
    }
    // A lock needs its two failures: a hand-edited flag alone holds nothing back.
    content.locked = c.value("gesperrt", false) && content.failures.size() >= kFailuresToLock;
    return content;
}

DriverRestart restart_of(const json& r) {
    DriverRestart restart{r.at("zeit").get<std::int64_t>(),
                          r.value("lokal", std::string()),
                          r.value("treiber_ereignis", false),
                          std::nullopt,
                          {}};
    // operator[] on a const json needs the key to exist, so contains() has to come first.
    if (r.contains("spiel") && r["spiel"].is_string()) restart.game = r["spiel"].get<std::string>();
    for (const json& c : r.at("karten")) {
        RestartCard card{c.at("karte").get<std::string>(), c.value("gpu", 0), c.value("profil", std::string()),
                         c.value("fehlschlag", false), std::nullopt};
        if (c.contains("sekunden") && c["sekunden"].is_number()) card.reload_s = c["sekunden"].get<double>();
        restart.cards.push_back(std::move(card));
    }
    return restart;
}

template <typename Read>
void read_each(const json& list, Read read) {
    // Iterating over a plain number or string would yield it as one entry; only lists and objects
    // get through.
    if (!list.is_array() && !list.is_object()) return;
    for (auto entry = list.begin(); entry != list.end(); ++entry) {
        try {
            read(entry);
        } catch (const json::exception&) {
            // A broken entry goes alone; the others, locks among them, stay.
        }
    }
}

}  // namespace

void begin_probation(SafetyNet& net, const std::string& card_key, Probation probation) {
    // Creates the card's entry if there is none and replaces a probation still running. The
    // failures in contents stay, so they add up over several loads.
    net.cards[card_key].probation = std::move(probation);
}

bool settle_probations(SafetyNet& net, std::int64_t now_s, int minutes) {
    bool ended = false;
    for (auto& [key, card] : net.cards) {
        if (!card.probation) continue;
        Probation& probation = *card.probation;
        // A clock set back starts the watch again rather than stretching it by the jump.
        if (now_s < probation.since_s) probation.since_s = now_s;
        // With 10 minutes, a probation since 1000 ends at 1600. The multiplication runs in 64 bits
        // so that it cannot overflow an int.
        if (now_s - probation.since_s < std::int64_t{minutes} * 60) continue;
        for (ContentRecord& content : card.contents) {
            // A load that lasted wipes the earlier failures of the same content, so only failures
            // without such a success in between add up to a lock.
            if (content.fingerprint == probation.fingerprint) content.failures.clear();
        }
        std::erase_if(card.contents, [](const ContentRecord& c) { return !c.locked && c.failures.empty(); });
        card.probation.reset();
        ended = true;
    }
    // Done after the loop, because erasing a card inside it would invalidate the iterator in use.
    std::erase_if(net.cards,
                  [](const auto& entry) { return !entry.second.probation && entry.second.contents.empty(); });
    return ended;
}

// Counts a failure against the content on probation and reports a lock only at the moment it is
// set. Without a probation nothing is counted: the failure cannot be tied to a recent load.
std::optional<NewLock> count_failure(SafetyNet& net, const std::string& card_key, const Failure& when) {
    const auto found = net.cards.find(card_key);
    if (found == net.cards.end() || !found->second.probation) return std::nullopt;
    CardNet& card = found->second;
    // Taking the probation away makes one load count for one failure at most; a second call for
    // the same load returns above.
    const Probation probation = *std::exchange(card.probation, std::nullopt);
    ContentRecord& content = content_of(card, probation);
    // The content may have been recorded earlier under another file name, so the latest name and
    // striking values replace the old ones.
    content.profile_file = probation.profile_file;
    content.striking = probation.striking;
    content.failures.push_back(when);
    if (content.failures.size() > kKeptFailures) content.failures.erase(content.failures.begin());
    std::optional<NewLock> lock;
    // A content already locked gets its failure added but is not reported as a new lock again.
    if (!content.locked && content.failures.size() >= kFailuresToLock) {
        content.locked = true;
        lock = NewLock{card_key, content};
    }
    // Comes last because it can erase from the vector and so invalidate `content`.
    keep_few_contents(card);
    return lock;
}

// The lock holds for this exact content: a changed profile has another fingerprint and is not held
// back. The pointer leads into net and is valid until the card's contents change.
const ContentRecord* lock_of(const SafetyNet& net, const std::string& card_key, const std::string& fingerprint) {
    const auto found = net.cards.find(card_key);
    if (found == net.cards.end()) return nullptr;
    for (const ContentRecord& content : found->second.contents) {
        if (content.locked && content.fingerprint == fingerprint) return &content;
    }
    return nullptr;
}

bool any_lock(const SafetyNet& net, const std::string& card_key) {
    const auto found = net.cards.find(card_key);
    return found != net.cards.end() && std::ranges::any_of(found->second.contents, &ContentRecord::locked);
}

bool release(SafetyNet& net, const std::string& card_key) {
    const auto found = net.cards.find(card_key);
    if (found == net.cards.end()) return false;
    // Asked before the contents are cleared, as the answer is gone afterwards.
    const bool was_locked = any_lock(net, card_key);
    // Clears the unlocked contents too, so counting starts from zero for the whole card. A running
    // probation stays.
    found->second.contents.clear();
    if (!found->second.probation) net.cards.erase(found);
    return was_locked;
}

std::vector<NewLock> note_driver_event(SafetyNet& net, const NetTime& now, std::vector<RestartCard> cards,
                                       const std::optional<std::string>& game) {
    if (!net.restarts.empty()) {
        DriverRestart& last = net.restarts.back();
        // A pass already found this restart's factory values.
        if (!last.driver_event && same_restart(last, now.unix_s)) {
            last.driver_event = true;
            return {};
        }
    }
    DriverRestart& restart = new_restart(net, now, true, game);
    std::vector<NewLock> locks;
    for (RestartCard& card : cards) {
        const auto it = net.cards.find(card.card_key);
        // Has to be read before count_failure(), which takes the probation away.
        card.failure = it != net.cards.end() && it->second.probation.has_value();
        if (auto lock = count_failure(net, card.card_key, failure_at(now))) locks.push_back(std::move(*lock));
    }
    // Moved only after the loop, which still uses the cards. The reference is still valid, since
    // count_failure() does not touch net.restarts.
    restart.cards = std::move(cards);
    return locks;
}

std::optional<NewLock> note_factory_values(SafetyNet& net, const NetTime& now, RestartCard card,
                                           const std::optional<std::string>& game) {
    DriverRestart* restart = nullptr;
    // Joins the last restart whether a driver event or another card's factory values opened it.
    if (!net.restarts.empty() && same_restart(net.restarts.back(), now.unix_s)) restart = &net.restarts.back();
    if (restart == nullptr) restart = &new_restart(net, now, false, game);
    RestartCard* known = card_in(*restart, card.card_key);
    // The card may already be on probation again after a reload, but one restart counts only once
    // per card.
    if (known != nullptr && known->failure) return std::nullopt;  // this restart counted it already
    const auto it = net.cards.find(card.card_key);
    const bool on_probation = it != net.cards.end() && it->second.probation.has_value();
    if (known == nullptr) {
        // From here on `card` is moved from; the code below goes through `known`.
        restart->cards.push_back(std::move(card));
        known = &restart->cards.back();
    }
    if (!on_probation) return std::nullopt;
    // Marks the entry so that the next pass within the same restart returns early above.
    known->failure = true;
    return count_failure(net, known->card_key, failure_at(now));
}

bool note_reload(SafetyNet& net, std::int64_t restart_unix_s, const std::string& card_key, double seconds) {
    // The restart is found by its exact time, which serves as its key.
    const auto restart = std::ranges::find(net.restarts, restart_unix_s, &DriverRestart::unix_s);
    if (restart == net.restarts.end()) return false;
    RestartCard* card = card_in(*restart, card_key);
    // Only the first reload after a restart is timed; later ones leave the number alone.
    if (card == nullptr || card->reload_s) return false;
    // One decimal place: 3.27 becomes 32.7, then 33, then 3.3.
    card->reload_s = std::round(seconds * 10) / 10;  // as the log line says it
    return true;
}

std::vector<NewLock> note_tray_start(SafetyNet& net, std::int64_t now_s, std::int64_t system_start_s) {
    std::vector<NewLock> locks;
    // Still set only if the last run did not get to note_tray_end(). After an orderly end no
    // probation is counted here.
    if (net.tray_since) {
        // Copied out first, because count_failure() removes the probation whose start time is
        // still needed as the time of the failure.
        std::vector<std::tuple<std::string, std::int64_t, std::string>> crashed;
        for (const auto& [key, card] : net.cards) {
            // Only a load from before the system start counts. One made since then was not cut off
            // by a crash of the system, and its probation goes on.
            if (card.probation && card.probation->since_s < system_start_s) {
                crashed.emplace_back(key, card.probation->since_s, card.probation->since_local);
            }
        }
        for (const auto& [key, since, local] : crashed) {
            // When it crashed is not known; it was after this load.
            if (auto lock = count_failure(net, key, {since, local})) locks.push_back(std::move(*lock));
        }
    }
    // Set after the check, which needs the value of the previous run.
    net.tray_since = now_s;
    return locks;
}

void note_tray_end(SafetyNet& net) {
    // An orderly end closes the probations without a verdict: no failure is added and earlier ones
    // are not cleared.
    for (auto& [key, card] : net.cards) card.probation.reset();
    std::erase_if(net.cards, [](const auto& entry) { return entry.second.contents.empty(); });
    net.tray_since.reset();
}

std::string serialize_safety_net(const SafetyNet& net) {
    // An object from the start, so that a net without cards is written as {} and not null.
    json cards = json::object();
    for (const auto& [key, card] : net.cards) {
        json contents = json::array();
        for (const ContentRecord& content : card.contents) contents.push_back(content_json(content));
        cards[key] = {{"probe", card.probation ? probation_json(*card.probation) : json(nullptr)},
                      {"inhalte", contents}};
    }
    json restarts = json::array();
    for (const DriverRestart& restart : net.restarts) restarts.push_back(restart_json(restart));
    return json{{"version", kFileVersion},
                {"tray_seit", net.tray_since ? json(*net.tray_since) : json(nullptr)},
                {"karten", cards},
                {"neustarts", restarts}}
        .dump(2);
}

SafetyNet parse_safety_net(const std::string& text) {
    SafetyNet net;
    // With exceptions turned off, broken text gives a discarded value. That is no object either,
    // so the next line returns an empty net.
    const json document = json::parse(text, nullptr, false);
    if (!document.is_object()) return net;
    if (const auto since = document.find("tray_seit"); since != document.end() && since->is_number_integer()) {
        net.tray_since = since->get<std::int64_t>();
    }
    if (const auto cards = document.find("karten"); cards != document.end()) {
        read_each(*cards, [&](json::const_iterator entry) {
            const json& value = entry.value();
            // Created before anything is read, so contents already added survive when a later read
            // throws. Cards that end up with nothing are removed below.
            CardNet& card = net.cards[entry.key()];
            read_each(value.value("inhalte", json::array()),
                      [&](json::const_iterator c) { card.contents.push_back(content_of_json(*c)); });
            // Last: a broken probation leaves the contents read.
            if (value.contains("probe") && !value["probe"].is_null()) card.probation = probation_of(value["probe"]);
        });
        std::erase_if(net.cards,
                      [](const auto& entry) { return !entry.second.probation && entry.second.contents.empty(); });
    }
    if (const auto restarts = document.find("neustarts"); restarts != document.end()) {
        // The order in the file is kept, since the code above takes the last restart as the
        // newest.
        read_each(*restarts, [&](json::const_iterator r) { net.restarts.push_back(restart_of(*r)); });
    }
    return net;
}

}  // namespace tw
