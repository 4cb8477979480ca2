#include "support/keys.h"

#include <gtest/gtest.h>

#include <charconv>
#include <string>

#include "platform/platform.h"

namespace {

struct NamedKey {
    std::string_view name;
    bool extended;
    uint8_t code;
};

constexpr NamedKey kNamedKeys[] = {
    {"Enter", false, key::kEnter},     {"Esc", false, key::kEsc},
    {"Tab", false, key::kTab},         {"Backspace", false, key::kBackspace},
    {"Space", false, key::kSpace},     {"Ctrl+Enter", false, key::kCtrlEnter},
    {"Shift+Tab", true, key::kShiftTab},
    {"Up", true, key::kUp},            {"Down", true, key::kDown},
    {"Left", true, key::kLeft},        {"Right", true, key::kRight},
    {"Home", true, key::kHome},        {"End", true, key::kEnd},
    {"PgUp", true, key::kPgUp},        {"PgDn", true, key::kPgDn},
    {"Ins", true, key::kIns},          {"Del", true, key::kDel},
    {"F11", true, key::kF11},          {"F12", true, key::kF12},
};

// Alt+letter by letter, A to Z.
constexpr uint8_t kAltLetters[26] = {
    key::kAltA, key::kAltB, key::kAltC, key::kAltD, key::kAltE, key::kAltF, key::kAltG,
    key::kAltH, key::kAltI, key::kAltJ, key::kAltK, key::kAltL, key::kAltM, key::kAltN,
    key::kAltO, key::kAltP, key::kAltQ, key::kAltR, key::kAltS, key::kAltT, key::kAltU,
    key::kAltV, key::kAltW, key::kAltX, key::kAltY, key::kAltZ,
};

struct FunctionRow {
    std::string_view prefix;
    uint8_t f1;
};
constexpr FunctionRow kFunctionRows[] = {
    {"F", key::kF1},
    {"Shift+F", key::kShiftF1},
    {"Ctrl+F", key::kCtrlF1},
    {"Alt+F", key::kAltF1},
};

bool ParseNumber(std::string_view text, int& n) {
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, n);
    return !text.empty() && ec == std::errc() && ptr == end;
}

// The codes of a key name; false when word names no key.
bool NamedCodes(std::string_view word, std::vector<int>& out) {
    for (const NamedKey& k : kNamedKeys) {
        if (k.name != word) continue;
        if (k.extended) out.push_back(0);
        out.push_back(k.code);
        return true;
    }
    for (const FunctionRow& row : kFunctionRows) {
        int n = 0;
        if (!word.starts_with(row.prefix) || !ParseNumber(word.substr(row.prefix.size()), n))
            continue;
        if (n < 1 || n > 10) {
            ADD_FAILURE() << "no such function key in key script: " << word;
            return true;
        }
        out.insert(out.end(), {0, row.f1 + n - 1});
        return true;
    }
    if (word.size() == 5 && word.starts_with("Alt+") && word[4] >= 'A' && word[4] <= 'Z') {
        out.insert(out.end(), {0, kAltLetters[word[4] - 'A']});
        return true;
    }
    if (word.size() == 6 && word.starts_with("Ctrl+") && word[5] >= 'A' && word[5] <= 'Z') {
        out.push_back(word[5] - 'A' + 1);
        return true;
    }
    return false;
}

bool LooksLikeKeyName(std::string_view word) {
    return word.starts_with("Alt+") || word.starts_with("Ctrl+") ||
           word.starts_with("Shift+") || word.starts_with("Wait:");
}

}  // namespace

std::vector<int> Keys(std::string_view script) {
    std::vector<int> out;
    size_t i = 0;
    while (i < script.size()) {
        if (script[i] == ' ') {
            ++i;
            continue;
        }
        size_t end = script.find(' ', i);
        if (end == std::string_view::npos) end = script.size();
        std::string_view word = script.substr(i, end - i);
        if (word.size() > 1 && word.front() == '\'') {
            const size_t close = script.find('\'', i + 1);
            if (close == std::string_view::npos) {
                ADD_FAILURE() << "unclosed quote in key script: " << script;
                return out;
            }
            for (char c : script.substr(i + 1, close - i - 1))
                out.push_back(static_cast<uint8_t>(c));
            i = close + 1;
            continue;
        }
        i = end;
        int ms = 0;
        const size_t star = word.rfind('*');
        int times = 0;
        if (star != std::string_view::npos && star > 0 &&
            ParseNumber(word.substr(star + 1), times) && times >= 0) {
            const std::vector<int> once = Keys(word.substr(0, star));
            for (int k = 0; k < times; ++k) out.insert(out.end(), once.begin(), once.end());
        } else if (word.size() == 1) {
            out.push_back(static_cast<uint8_t>(word[0]));
        } else if (word.starts_with("Wait:") && ParseNumber(word.substr(5), ms) && ms > 0) {
            out.push_back(-ms);
        } else if (!NamedCodes(word, out)) {
            if (LooksLikeKeyName(word)) {
                ADD_FAILURE() << "unknown key name in key script: " << word;
                continue;
            }
            for (char c : word) out.push_back(static_cast<uint8_t>(c));
        }
    }
    return out;
}
