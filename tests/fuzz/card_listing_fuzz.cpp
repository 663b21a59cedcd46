// The card listing over adapter records a driver could hand out. Input, one
// item per line:
//   first line   "{NumberOfAdapters result} {count} {AdapterInfo result} {PMLog 0|1}"
//   "@{device}\t{resolution}"   a desktop display
//   "{index} {bus} {vendor} {od supported} {od version} {lanes supported} {lanes}\t{PNP}\t{display name}\t{adapter
//   name}"
// Texts longer than the driver's 256-byte fields fill them without a
// terminating zero. Beyond "no crash": every AMD record lands in exactly one
// card, displays and Overdrive versions come from the right records, and the
// order is the fixed card order.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "adl/gpu_cards.h"
#include "base/text.h"
#include "fuzz_support.h"

namespace tw {
namespace {

// One adapter record together with the answers given when its index is asked for Overdrive and
// lane data.
struct FakeAdapter {
    adl::AdapterInfo info{};
    int od_supported = 0;
    int od_version = 0;
    int lanes_supported = 0;
    int lanes = 0;
};

// Reached by the callbacks through adl.context. count comes from the input on its own and may be
// negative or differ from the number of records: with count 5 and two records, two are visible.
struct FakeDriver {
    int number_result = 0;
    int count = 0;
    int info_result = 0;
    bool pmlog = true;
    std::vector<FakeAdapter> adapters;
    std::vector<DesktopDisplay> displays;

    // What the driver shows: the first `count` records.
    std::size_t visible() const { return std::min<std::size_t>(adapters.size(), std::max(count, 0)); }
    // The first visible record with the index wins, so with a duplicate index the later record's
    // answers are never used.
    const FakeAdapter* adapter(int index) const {
        for (std::size_t i = 0; i < visible(); ++i) {
            if (adapters[i].info.iAdapterIndex == index) return &adapters[i];
        }
        return nullptr;
    }
};

const FakeDriver& driver(adl::Context context) {
    return *static_cast<const FakeDriver*>(context);
}

int number_of_adapters(adl::Context context, int* count) {
    *count = driver(context).count;
    return driver(context).number_result;
}

int adapter_info(adl::Context context, adl::AdapterInfo* info, int input_size_bytes) {
    const FakeDriver& d = driver(context);
    // The driver may fill exactly the records it announced, never more.
    FUZZ_CHECK(input_size_bytes == std::min(d.count, kMaxAdapterRecords) * static_cast<int>(sizeof(adl::AdapterInfo)));
    for (std::size_t i = 0; i < d.visible(); ++i) {
        // Each record must arrive with its size set. The check has to come before the copy, which
        // overwrites the field.
        FUZZ_CHECK(info[i].iSize == static_cast<int>(sizeof(adl::AdapterInfo)));
        info[i] = d.adapters[i].info;
    }
    // An error can come with filled records, and the listing must then still report the error.
    return d.info_result;
}

// An unknown index leaves the outputs untouched and still reports success.
int overdrive_caps(adl::Context context, int index, int* supported, int* enabled, int* version) {
    if (const FakeAdapter* a = driver(context).adapter(index)) {
        *supported = a->od_supported;
        *enabled = a->od_supported;
        *version = a->od_version;
    }
    return adl::kAdlOk;
}

int pmlog(adl::Context context, int index, adl::PmLogDataOutput* data) {
    FUZZ_CHECK(data->size == static_cast<int>(sizeof(adl::PmLogDataOutput)));
    const FakeAdapter* a = driver(context).adapter(index);
    if (a == nullptr) return -1;
    // Supported flag first, then the lane count; check_card derives the expected link_width from
    // this pair.
    data->sensors[41] = {a->lanes_supported, a->lanes};
    return adl::kAdlOk;
}

// The field starts zeroed, so shorter text is terminated by what is left of it; text that fills
// the field leaves no zero.
void fill(char (&field)[adl::kMaxPath], std::string_view text) {
    std::memcpy(field, text.data(), std::min<std::size_t>(text.size(), adl::kMaxPath));
}

// The length is bounded because the zero may be missing. The UTF-8 repair comes after the cut,
// since the end of the field can split a character.
std::string field_text(const char (&field)[adl::kMaxPath]) {
    return to_valid_utf8(std::string_view(field, strnlen(field, adl::kMaxPath)));
}

int number_or(std::string_view text, int fallback) {
    return fuzz::number(text).value_or(fallback);
}

FakeDriver read_driver(std::string_view input) {
    FakeDriver d;
    const auto head = fuzz::split_at(fuzz::take_until(input, '\n'), ' ');
    const auto head_number = [&](std::size_t i, int fallback) {
        return i < head.size() ? number_or(head[i], fallback) : fallback;
    };
    while (!input.empty()) {
        std::string_view line = fuzz::take_until(input, '\n');
        if (line.starts_with('@')) {
            line.remove_prefix(1);
            const std::string_view device = fuzz::take_until(line, '\t');
            d.displays.push_back({std::string(device), std::string(line)});
            continue;
        }
        const auto numbers = fuzz::split_at(fuzz::take_until(line, '\t'), ' ');
        // A missing or unreadable number counts as 0, so a blank line still adds a record, with
        // vendor 0 and thus no card.
        const auto field = [&](std::size_t i) { return i < numbers.size() ? number_or(numbers[i], 0) : 0; };
        FakeAdapter a;
        a.info.iAdapterIndex = field(0);
        a.info.iBusNumber = field(1);
        a.info.iVendorID = field(2);
        a.od_supported = field(3);
        a.od_version = field(4);
        a.lanes_supported = field(5);
        a.lanes = field(6);
        // Each take_until moves line past the tab, so these calls must stay in the order of the
        // input; the adapter name gets the rest.
        fill(a.info.strPNPString, fuzz::take_until(line, '\t'));
        fill(a.info.strDisplayName, fuzz::take_until(line, '\t'));
        fill(a.info.strAdapterName, line);
        d.adapters.push_back(a);
    }
    // Set after the loop because a missing count defaults to the number of records read. An empty
    // first line thus means success, all records visible and PMLog present.
    d.number_result = head_number(0, 0);
    d.count = head_number(1, static_cast<int>(d.adapters.size()));
    d.info_result = head_number(2, 0);
    d.pmlog = head_number(3, 1) != 0;
    return d;
}

// 4098 is 0x1002, AMD's PCI vendor number; 1002 is the same digits read as decimal.
bool is_amd(const FakeAdapter& a) {
    return a.info.iVendorID == 1002 || a.info.iVendorID == 4098;
}

std::string slot_of(const FakeAdapter& a) {
    return pci_slot(normalize_pnp(field_text(a.info.strPNPString)));
}

const DesktopDisplay* display_of(const FakeDriver& d, const FakeAdapter& a) {
    const std::string name = field_text(a.info.strDisplayName);
    for (const DesktopDisplay& display : d.displays) {
        if (equals_ignoring_ascii_case(display.device_name, name)) return &display;
    }
    return nullptr;
}

// The AMD records grouped by card (bus and slot), groups in the order of
// their first record.
std::vector<std::vector<const FakeAdapter*>> cards_of(const FakeDriver& d) {
    std::vector<std::vector<const FakeAdapter*>> groups;
    for (std::size_t i = 0; i < d.visible(); ++i) {
        const FakeAdapter& a = d.adapters[i];
        if (!is_amd(a)) continue;
        // The first record stands for its group. Bus and slot must both agree: three AMD records
        // on buses 3, 7 and 3 with equal slot text give two groups, the first holding records one
        // and three.
        const auto same = std::find_if(groups.begin(), groups.end(), [&](const auto& g) {
            return g.front()->info.iBusNumber == a.info.iBusNumber && slot_of(*g.front()) == slot_of(a);
        });
        if (same == groups.end()) {
            groups.push_back({&a});
        } else {
            same->push_back(&a);
        }
    }
    return groups;
}

void check_card(const FakeDriver& d, const GpuCard& card, const std::vector<const FakeAdapter*>& group) {
    const FakeAdapter& first = *group.front();
    FUZZ_CHECK(card.adapter_index == first.info.iAdapterIndex);
    FUZZ_CHECK(card.name == field_text(first.info.strAdapterName));
    FUZZ_CHECK(card.slot == slot_of(first));
    for (const std::string* text : {&card.subsys, &card.dev, &card.rev}) FUZZ_CHECK(is_valid_utf8(*text));

    // With duplicate indices this may be a different record than first, because the driver answers
    // by index. It is not null, since the check above ties the index to a visible record.
    const FakeAdapter* asked = d.adapter(card.adapter_index);
    FUZZ_CHECK(card.od_version == (asked->od_supported != 0 ? asked->od_version : 0));
    // A lane count of 0 or below counts as unknown even when the sensor is marked as supported.
    const bool lanes_known = d.pmlog && asked->lanes_supported != 0 && asked->lanes > 0;
    FUZZ_CHECK(card.link_width.has_value() == lanes_known);
    if (lanes_known) FUZZ_CHECK(*card.link_width == static_cast<std::uint32_t>(asked->lanes));

    std::vector<std::string> displays;
    // Order and repeats are kept: two records naming the same display add its resolution twice.
    for (const FakeAdapter* a : group) {
        if (const DesktopDisplay* display = display_of(d, *a)) displays.push_back(display->resolution);
    }
    FUZZ_CHECK(card.displays == displays);
    (void)card_label(card, 1);
}

// x16 cards first, then by falling bus number; ties keep the driver's order.
void check_order(const std::vector<GpuCard>& cards, const std::vector<std::size_t>& group_of_card) {
    // An unknown width also differs from 16, so it ranks with the other widths.
    const auto rank = [](const GpuCard& card) { return card.link_width == 16u ? 0 : 1; };
    for (std::size_t i = 1; i < cards.size(); ++i) {
        const GpuCard& a = cards[i - 1];
        const GpuCard& b = cards[i];
        FUZZ_CHECK(rank(a) <= rank(b));
        if (rank(a) == rank(b)) FUZZ_CHECK(a.bus >= b.bus);
        // Strictly rising, so a group listed twice fails here: its cards would share width and
        // bus.
        if (rank(a) == rank(b) && a.bus == b.bus) FUZZ_CHECK(group_of_card[i - 1] < group_of_card[i]);
    }
}

void check_listing(const FakeDriver& d, AdlLibrary adl) {
    const auto cards = list_cards(adl, d.displays);
    // If the count call fails or the count is not positive, an empty list is expected and not an
    // error, whatever info_result says.
    const bool asks_records = d.number_result == adl::kAdlOk && d.count > 0;
    if (asks_records && d.info_result != adl::kAdlOk) {
        FUZZ_CHECK(!cards);
        FUZZ_CHECK(cards.error() == "Karten-Liste nicht lesbar (Fehler " + std::to_string(d.info_result) + ")");
        return;
    }
    FUZZ_CHECK(cards.has_value());
    if (!asks_records) {
        FUZZ_CHECK(cards->empty());
        return;
    }
    const auto groups = cards_of(d);
    // With equal counts, and check_order ruling out repeats, every group has exactly one card.
    FUZZ_CHECK(cards->size() == groups.size());
    std::vector<std::size_t> group_of_card;
    for (const GpuCard& card : *cards) {
        const auto group = std::find_if(groups.begin(), groups.end(), [&](const auto& g) {
            return g.front()->info.iBusNumber == card.bus && slot_of(*g.front()) == card.slot;
        });
        FUZZ_CHECK(group != groups.end());
        group_of_card.push_back(static_cast<std::size_t>(group - groups.begin()));
        check_card(d, card, *group);
    }
    check_order(*cards, group_of_card);
}

}  // namespace
}  // namespace tw

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tw;
    const FakeDriver d = read_driver(fuzz::bytes_of(data, size));
    AdlLibrary adl;
    // The cast only fits the type of context; driver() turns it back into a const pointer, so the
    // callbacks do not modify d.
    adl.context = const_cast<FakeDriver*>(&d);
    adl.number_of_adapters_get = number_of_adapters;
    adl.adapter_info_get = adapter_info;
    adl.overdrive_caps = overdrive_caps;
    // A null pointer means the function is absent; link_width must then stay empty.
    adl.pmlog_data_get = d.pmlog ? pmlog : nullptr;
    check_listing(d, adl);
    return 0;
}
