// Locations, calling cards, the country list and address translation.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <mutex>

#include "platform/telephony/tapi.h"

namespace quorvex::tapi {
namespace {

// Shared state behind every location and card call below; each accessor takes this mutex, so the
// lists are only read or changed under it. The single default location (id 1, country row 1, no
// area code or prefixes, tone dialling, no card) matches current = 1, so translation works before
// any location is set.
struct Places {
    std::mutex mutex;
    std::vector<Location> locations{Location{1, "Default Location", 1, "", "", "", true, 0}};
    std::vector<CallingCard> cards;
    DWORD current = 1;
};

Places& ThePlaces() {
    // Allocated once and never deleted.
    static Places* p = new Places();
    return *p;
}

// Replaces the entry with the item's id, or adds it (id 0 takes the next free id); its id.
template <class T>
DWORD Upsert(std::vector<T>& list, T item) {
    // An id of 0 takes one past the largest id present, so ids {1, 3} give 4 and an empty list
    // gives 1; gaps are never refilled.
    if (item.id == 0) {
        DWORD top = 0;
        for (const T& e : list) top = std::max(top, e.id);
        item.id = top + 1;
    }
    // A nonzero id not yet in the list is appended with that id unchanged.
    auto it = std::find_if(list.begin(), list.end(), [&](const T& e) { return e.id == item.id; });
    if (it != list.end()) *it = item;
    else list.push_back(item);
    return item.id;
}

// Canonical form "+<country> [(<area>)] <number>": false when address is not canonical.
bool SplitCanonical(const std::string& address, DWORD* country, std::string* area, std::string* number) {
    if (address.empty() || address[0] != '+') return false;
    size_t i = 1;
    while (i < address.size() && address[i] == ' ') ++i;
    // At most four country-code digits are read, so "+12345" gives code 1234 and number "5"; a '+'
    // with no digits after it is rejected.
    const size_t digits = i;
    uint32_t code = 0;
    while (i < address.size() && std::isdigit(uint8_t(address[i])) && i - digits < 4)
        code = code * 10 + uint32_t(address[i++] - '0');
    if (i == digits) return false;
    while (i < address.size() && address[i] == ' ') ++i;
    area->clear();
    // Only digits inside the parentheses are kept, and a missing ')' rejects the address. Example:
    // "+44 (20) 123-456" gives country 44, area "20", number "123456".
    if (i < address.size() && address[i] == '(') {
        const size_t close = address.find(')', i);
        if (close == std::string::npos) return false;
        for (size_t k = i + 1; k < close; ++k)
            if (std::isdigit(uint8_t(address[k]))) *area += address[k];
        i = close + 1;
    }
    number->clear();
    for (; i < address.size(); ++i) {
        const char c = address[i];
        if (c == ' ' || c == '-' || c == '.') continue;
        // Spaces, hyphens and dots are dropped; any character other than a digit or one of the
        // listed dial symbols makes the address non-canonical.
        if (!std::isdigit(uint8_t(c)) && !std::strchr("*#ABCDabcdWw@,!", c)) return false;
        *number += c;
    }
    if (number->empty()) return false;
    *country = code;
    return true;
}

}  // namespace

const std::vector<Country>& Countries() {
    static const std::vector<Country> list = [] {
        std::vector<Country> c = {
            {61, 61, "Australia", "0", "0011"},
            {43, 43, "Austria", "0", "00"},
            {32, 32, "Belgium", "0", "00"},
            {55, 55, "Brazil", "0", "00"},
            {2, 1, "Canada", "1", "011"},
            {86, 86, "China", "0", "00"},
            {420, 420, "Czech Republic", "", "00"},
            {45, 45, "Denmark", "", "00"},
            {358, 358, "Finland", "0", "00"},
            {33, 33, "France", "", "00"},
            {49, 49, "Germany", "0", "00"},
            {30, 30, "Greece", "", "00"},
            {36, 36, "Hungary", "06", "00"},
            {91, 91, "India", "0", "00"},
            {353, 353, "Ireland", "0", "00"},
            {972, 972, "Israel", "0", "00"},
            {39, 39, "Italy", "", "00"},
            {81, 81, "Japan", "0", "010"},
            {352, 352, "Luxembourg", "", "00"},
            {52, 52, "Mexico", "01", "00"},
            {31, 31, "Netherlands", "0", "00"},
            {64, 64, "New Zealand", "0", "00"},
            {47, 47, "Norway", "", "00"},
            {48, 48, "Poland", "0", "00"},
            {351, 351, "Portugal", "", "00"},
            {40, 40, "Romania", "0", "00"},
            {7, 7, "Russia", "8", "810"},
            {421, 421, "Slovakia", "0", "00"},
            {27, 27, "South Africa", "0", "00"},
            {34, 34, "Spain", "", "00"},
            {46, 46, "Sweden", "0", "00"},
            {41, 41, "Switzerland", "0", "00"},
            {90, 90, "Turkey", "0", "00"},
            {380, 380, "Ukraine", "0", "00"},
            {44, 44, "United Kingdom", "0", "00"},
            {1, 1, "United States of America", "1", "011"},
        };
        // The list is ordered by name rather than id, so FindCountry scans it linearly. Canada has
        // id 2 but dialling code 1, the same code as the United States.
        std::sort(c.begin(), c.end(),
                  [](const Country& a, const Country& b) { return std::strcmp(a.name, b.name) < 0; });
        return c;
    }();
    return list;
}

const Country* FindCountry(DWORD id) {
    for (const Country& c : Countries())
        if (c.id == id) return &c;
    return nullptr;
}

std::vector<Location> Locations() {
    Places& p = ThePlaces();
    std::lock_guard<std::mutex> lock(p.mutex);
    return p.locations;
}

DWORD CurrentLocationId() {
    Places& p = ThePlaces();
    std::lock_guard<std::mutex> lock(p.mutex);
    return p.current;
}

DWORD SetLocation(const Location& location) {
    Places& p = ThePlaces();
    std::lock_guard<std::mutex> lock(p.mutex);
    return Upsert(p.locations, location);
}

LONG lineSetCurrentLocation(HLINEAPP, DWORD location) {
    Places& p = ThePlaces();
    std::lock_guard<std::mutex> lock(p.mutex);
    for (const Location& l : p.locations)
        if (l.id == location) return p.current = location, 0;
    return LINEERR_INVALLOCATION;
}

std::vector<CallingCard> CallingCards() {
    Places& p = ThePlaces();
    std::lock_guard<std::mutex> lock(p.mutex);
    return p.cards;
}

DWORD SetCallingCard(const CallingCard& card) {
    Places& p = ThePlaces();
    std::lock_guard<std::mutex> lock(p.mutex);
    return Upsert(p.cards, card);
}

// The dialable string for the current location: a canonical address loses the country code
// at home and the area code in its own area, gains the long-distance or international prefix
// otherwise; the location's outside-line prefix and tone dialling ("T") come first, a calling
// card's number ("$" and the card) last. Other addresses are dialled as they are.
LONG lineTranslateAddress(HLINEAPP, DWORD, DWORD version, const char* address_in, DWORD card, DWORD options,
                          LINETRANSLATEOUTPUT* out) {
    if (!address_in || !out) return LINEERR_INVALPOINTER;
    if (version != kApiVersion) return LINEERR_INCOMPATIBLEAPIVERSION;
    Location here;
    std::string card_number;
    {
        Places& p = ThePlaces();
        std::lock_guard<std::mutex> lock(p.mutex);
        // Location, card number and country are copied out under the lock, so the string work
        // below runs unlocked.
        auto it =
            std::find_if(p.locations.begin(), p.locations.end(), [&](const Location& l) { return l.id == p.current; });
        if (it == p.locations.end()) return LINEERR_INVALLOCATION;
        here = *it;
        // With CARDOVERRIDE the card argument wins; otherwise the location's preferred card is
        // used. An id of 0 means no card, and an id with no matching card fails the whole call.
        const DWORD card_id = (options & LINETRANSLATEOPTION_CARDOVERRIDE) ? card : here.preferred_card;
        if (card_id) {
            auto c =
                std::find_if(p.cards.begin(), p.cards.end(), [&](const CallingCard& cc) { return cc.id == card_id; });
            if (c == p.cards.end()) return LINEERR_INVALCARD;
            card_number = c->number;
        }
    }
    const Country* home_country = FindCountry(here.country_id);
    if (!home_country) return LINEERR_INVALLOCATION;
    const std::string address = address_in;
    // Inputs longer than 200 bytes are refused before any parsing.
    if (address.size() > 200) return LINEERR_INVALADDRESS;
    DWORD dest_code = 0;
    std::string area, number, dialable;
    DWORD results = 0;
    if (SplitCanonical(address, &dest_code, &area, &number)) {
        results |= LINETRANSLATERESULT_CANONICAL;
        // Dialling codes, not country ids, are compared, so from a Canadian location "+1 ..."
        // counts as domestic. Example, home United States: "+44 (20) 123-456" becomes "011" + "44"
        // + "20" + "123456".
        if (dest_code != home_country->code) {
            dialable = std::string(home_country->international) + std::to_string(dest_code) + area + number;
            results |= LINETRANSLATERESULT_INTERNATIONAL;
        } else if (!area.empty() && area != here.area_code) {
            const std::string prefix =
                here.long_distance_prefix.empty() ? home_country->long_distance : here.long_distance_prefix;
            dialable = prefix + area + number;
            results |= LINETRANSLATERESULT_LONGDISTANCE;
        } else {
            dialable = number;
            results |= LINETRANSLATERESULT_LOCAL;
        }
    } else if (!address.empty() && address[0] == '+') {
        return LINEERR_INVALADDRESS;
    } else {
        // Non-canonical input is passed through, rejected only for control characters.
        for (const char c : address)
            if (c < 0x20 || c == 0x7f) return LINEERR_INVALADDRESS;
        dialable = address;
    }
    // Example: tone dialling with local prefix "9," turns "123456" into "T9,123456"; a card with
    // number "555" then appends "$555".
    dialable = (here.tone_dialing ? "T" : "P") + here.local_prefix + dialable;
    if (!card_number.empty()) dialable += "$" + card_number;

    const DWORD total = out->dwTotalSize;
    // Only a buffer smaller than the fixed part fails; a buffer that fits the fixed part but not
    // the strings still returns 0.
    if (total < sizeof(LINETRANSLATEOUTPUT)) return LINEERR_STRUCTURETOOSMALL;
    // The whole caller-declared buffer is cleared, so its size and offset fields read 0 when the
    // strings do not fit; dwTotalSize is restored afterwards.
    std::memset(reinterpret_cast<char*>(out), 0, total);
    out->dwTotalSize = total;
    const DWORD dial_size = DWORD(dialable.size() + 1), shown_size = DWORD(address.size() + 1);
    const DWORD offset = sizeof(LINETRANSLATEOUTPUT);
    // Both strings are stored with their NULs, dialable first and then the original address.
    // Example: "T123456" (8 bytes) and an 18-character address (19 bytes) need the fixed part plus
    // 27.
    out->dwNeededSize = offset + dial_size + shown_size;
    out->dwUsedSize = offset;
    out->dwCurrentCountry = here.country_id;
    // Non-canonical addresses report the home country's dialling code as the destination.
    out->dwDestCountry = dest_code ? dest_code : home_country->code;
    out->dwTranslateResults = results;
    // A short buffer returns success with dwNeededSize set and dwUsedSize covering only the fixed
    // part; the caller grows it and calls again.
    if (out->dwNeededSize > total) return 0;
    char* base = reinterpret_cast<char*>(out);
    std::memcpy(base + offset, dialable.c_str(), dial_size);
    std::memcpy(base + offset + dial_size, address.c_str(), shown_size);
    out->dwDialableStringSize = dial_size;
    out->dwDialableStringOffset = offset;
    out->dwDisplayableStringSize = shown_size;
    out->dwDisplayableStringOffset = offset + dial_size;
    out->dwUsedSize = out->dwNeededSize;
    return 0;
}

}  // namespace quorvex::tapi
