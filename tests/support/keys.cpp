/*
 * Turns a script of key names into the list of codes a test feeds to the screen, and builds mouse
 * events. Keys cuts the script at blanks and tries each word as quoted text, a repeat, a single
 * character, a pause and a key name, in that order. NamedCodes looks names up in constant tables;
 * for a word it does not know, LooksLikeKeyName decides between failing the test and typing it.
 * Failures are non-fatal, so Keys still returns a list. The mouse helpers share nothing with the
 * parser.
 */
#include "support/keys.h"

#include <gtest/gtest.h>

#include <charconv>
#include <string>

#include "platform/platform.h"

namespace {

// A key found by its full spelling. With extended set a 0 goes out before the code, so Shift+Tab
// gives two numbers and Enter one.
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
    {"Ctrl+Space", true, key::kCtrlSpace},
    {"Alt+Backspace", true, key::kAltBackspace}, {"Alt+Enter", true, key::kAltEnter},
    {"Alt+1", true, key::kAlt1},       {"Alt+2", true, key::kAlt2},
    {"Alt+3", true, key::kAlt3},       {"Alt+4", true, key::kAlt4},
    {"Alt+5", true, key::kAlt5},       {"Alt+6", true, key::kAlt6},
    {"Alt+7", true, key::kAlt7},       {"Alt+8", true, key::kAlt8},
    {"Alt+9", true, key::kAlt9},       {"Alt+0", true, key::kAlt0},
    {"Alt+-", true, key::kAltMinus},   {"Alt+=", true, key::kAltEquals},
    {"Alt+[", true, key::kAltLeftBracket}, {"Alt+]", true, key::kAltRightBracket},
    {"Alt+;", true, key::kAltSemicolon}, {"Alt+'", true, key::kAltQuote},
    {"Alt+`", true, key::kAltBackquote}, {"Alt+\\", true, key::kAltBackslash},
    {"Alt+,", true, key::kAltComma},   {"Alt+.", true, key::kAltPeriod},
    {"Alt+/", true, key::kAltSlash},
};

// Home to Del: alone (also with Shift), with Ctrl+, with Alt+.
struct NavKey {
    std::string_view name;
    // None of these may be 0, because NamedCodes takes 0 for "no match in this row".
    uint8_t plain, ctrl, alt;
};
constexpr NavKey kNavKeys[] = {
    {"Home", key::kHome, key::kCtrlHome, key::kAltHome},
    {"Up", key::kUp, key::kCtrlUp, key::kAltUp},
    {"PgUp", key::kPgUp, key::kCtrlPgUp, key::kAltPgUp},
    {"Left", key::kLeft, key::kCtrlLeft, key::kAltLeft},
    {"Right", key::kRight, key::kCtrlRight, key::kAltRight},
    {"End", key::kEnd, key::kCtrlEnd, key::kAltEnd},
    {"Down", key::kDown, key::kCtrlDown, key::kAltDown},
    {"PgDn", key::kPgDn, key::kCtrlPgDn, key::kAltPgDn},
    {"Ins", key::kIns, key::kCtrlIns, key::kAltIns},
    {"Del", key::kDel, key::kCtrlDel, key::kAltDel},
};

// Alt+letter by letter, A to Z.
constexpr uint8_t kAltLetters[26] = {
    key::kAltA, key::kAltB, key::kAltC, key::kAltD, key::kAltE, key::kAltF, key::kAltG,
    key::kAltH, key::kAltI, key::kAltJ, key::kAltK, key::kAltL, key::kAltM, key::kAltN,
    key::kAltO, key::kAltP, key::kAltQ, key::kAltR, key::kAltS, key::kAltT, key::kAltU,
    key::kAltV, key::kAltW, key::kAltX, key::kAltY, key::kAltZ,
};

// F1 to F10 run on from f1, F11 and F12 from f11.
struct FunctionRow {
    std::string_view prefix;
    uint8_t f1, f11;
};
// No word starts with two of these prefixes, so the order of the rows does not matter.
constexpr FunctionRow kFunctionRows[] = {
    {"F", key::kF1, key::kF11},
    {"Shift+F", key::kShiftF1, key::kShiftF11},
    {"Ctrl+F", key::kCtrlF1, key::kCtrlF11},
    {"Alt+F", key::kAltF1, key::kAltF11},
};

// True only when the whole text is a number that fits an int; "", "2x" and "+2" are refused. A
// minus sign is accepted, so callers check the range themselves. After a false result n may still
// have changed: "2x" leaves 2 in it.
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
    for (const NavKey& k : kNavKeys) {
        uint8_t code = 0;
        if (word == k.name) code = k.plain;
        else if (word.starts_with("Ctrl+") && word.substr(5) == k.name) code = k.ctrl;
        else if (word.starts_with("Alt+") && word.substr(4) == k.name) code = k.alt;
        if (code == 0) continue;
        out.insert(out.end(), {0, code});
        return true;
    }
    for (const FunctionRow& row : kFunctionRows) {
        int n = 0;
        if (!word.starts_with(row.prefix) || !ParseNumber(word.substr(row.prefix.size()), n))
            continue;
        // True is returned although nothing was added, so that Keys neither reports the word again
        // nor types it. F13 has no plus sign, and LooksLikeKeyName would let it pass as text.
        if (n < 1 || n > 12) {
            ADD_FAILURE() << "no such function key in key script: " << word;
            return true;
        }
        // F10 gives f1 + 9, F12 gives f11 + 1.
        out.insert(out.end(), {0, n <= 10 ? row.f1 + n - 1 : row.f11 + n - 11});
        return true;
    }
    if (word.size() == 5 && word.starts_with("Alt+") && word[4] >= 'A' && word[4] <= 'Z') {
        out.insert(out.end(), {0, kAltLetters[word[4] - 'A']});
        return true;
    }
    // A control letter is one code without a leading 0, its place in the alphabet: Ctrl+A is 1,
    // Ctrl+Z is 26.
    if (word.size() == 6 && word.starts_with("Ctrl+") && word[5] >= 'A' && word[5] <= 'Z') {
        out.push_back(word[5] - 'A' + 1);
        return true;
    }
    return false;
}

// Wait: is listed because a pause with a bad count, such as Wait:x or Wait:0, falls through to the
// name lookup and must not be typed.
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
        // The closing quote is looked for in the whole script, since the text may hold blanks. A
        // quote standing alone is typed.
        if (word.size() > 1 && word.front() == '\'') {
            const size_t close = script.find('\'', i + 1);
            if (close == std::string_view::npos) {
                ADD_FAILURE() << "unclosed quote in key script: " << script;
                return out;
            }
            // The cast keeps bytes above 127 positive; a negative number would be read as a pause.
            for (char c : script.substr(i + 1, close - i - 1))
                out.push_back(static_cast<uint8_t>(c));
            i = close + 1;
            continue;
        }
        i = end;
        int ms = 0;
        const size_t star = word.rfind('*');
        int times = 0;
        // The last star splits the word. A lone * and a word like a*b, whose tail is no number, go
        // on to the later branches.
        if (star != std::string_view::npos && star > 0 &&
            ParseNumber(word.substr(star + 1), times) && times >= 0) {
            // Keys expands the word itself, so names, pauses and text can all be repeated. It runs
            // even for a count of 0, so a misspelled name still fails.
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

MouseEvent ClickAt(int column, int row, bool twice) {
    MouseEvent e;
    e.column = column;
    e.row = row;
    e.doubleClick = twice;
    return e;
}

// ClickAt fills in the cell and leaves the kind at its default, which is replaced here.
MouseEvent WheelAt(bool down, int column, int row) {
    MouseEvent e = ClickAt(column, row);
    e.kind = down ? MouseEvent::Kind::kWheelDown : MouseEvent::Kind::kWheelUp;
    return e;
}
