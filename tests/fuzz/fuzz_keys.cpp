// The key decoder on whatever a terminal may send.  Every result stays
// inside the bytes it was given and is well formed; a final decode never
// asks for more; and bytes that arrive one at a time give the same keys as
// the same bytes read in one go, as long as no pause makes a partial
// sequence final and no unended sequence grows so long that it is dropped
// as noise.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/session.h"
#include "platform/platform.h"

namespace {

void CheckResult(std::string_view bytes, bool final, const DecodeResult& r) {
    if (r.consumed > bytes.size()) PropertyFailed("the decoder used more bytes than it was given");
    if (final && !bytes.empty() && r.status == DecodeStatus::kNeedMore)
        PropertyFailed("a final decode of " + Shown(bytes) + " asked for more");
    if (r.status == DecodeStatus::kNeedMore && r.consumed != 0) PropertyFailed("need-more used bytes");
    if (r.status != DecodeStatus::kKey) {
        if (!r.codes.empty()) PropertyFailed("a result that is no key gave codes");
        return;
    }
    if (r.consumed == 0) PropertyFailed("a key used no bytes");
    if (r.codes.empty()) PropertyFailed("a key gave no codes");
    // An extended key is 0 and its scan code; a paste gives characters.
    for (size_t i = 0; i < r.codes.size(); ++i) {
        if (r.codes[i] != 0) continue;
        if (r.codes.size() != 2 || i != 0 || r.codes[1] == 0) PropertyFailed("a 0 that starts no extended key");
    }
}

// A sequence longer than this that has not ended is no key.
constexpr size_t kNoiseLength = 32;

// Keys of bytes held by a reader: decoded while whole keys are there; with
// final, what is left counts as complete.  noise is set when an unended
// sequence was dropped.
void DecodeHeld(std::string& held, bool final, std::vector<uint8_t>& codes, bool& noise) {
    while (!held.empty()) {
        DecodeResult r = DecodeKey(held, final);
        CheckResult(held, final, r);
        if (r.status == DecodeStatus::kNeedMore) return;
        if (!final && r.status == DecodeStatus::kIgnored && r.consumed == held.size() &&
            held.size() > kNoiseLength)
            noise = true;
        if (r.status == DecodeStatus::kKey) codes.insert(codes.end(), r.codes.begin(), r.codes.end());
        held.erase(0, std::max<size_t>(r.consumed, 1));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (bool final : {false, true}) CheckResult(bytes, final, DecodeKey(bytes, final));

    bool noise = false;
    std::string held(bytes);
    std::vector<uint8_t> together;
    DecodeHeld(held, false, together, noise);
    DecodeHeld(held, true, together, noise);

    std::vector<uint8_t> oneByOne;
    held.clear();
    for (char c : bytes) {
        held += c;
        DecodeHeld(held, false, oneByOne, noise);
    }
    DecodeHeld(held, true, oneByOne, noise);
    if (!noise && oneByOne != together)
        PropertyFailed("the keys of " + Shown(bytes) + " read byte by byte differ from the same bytes read at once");
    return 0;
}
