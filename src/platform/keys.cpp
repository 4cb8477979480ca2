// The keyboard: terminal bytes decoded into PC key codes (a character, or 0
// and a scan code), a queue of decoded codes, and the scripted keys of the
// headless screen.
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <initializer_list>

#include "platform/internal.h"
#include "platform/platform.h"
#include "platform/testing.h"

namespace {

// ---------------------------------------------------------------- decoder

enum Modifier { kPlain, kShift, kCtrl, kAlt };

enum NavKey { kHome, kUp, kPgUp, kLeft, kRight, kEnd, kDown, kPgDn, kIns, kDel, kNavCount };

// Scan codes of the PC: plain (also with Shift), with Ctrl, with Alt.
constexpr uint8_t kNavScan[3][kNavCount] = {
    {key::kHome, key::kUp, key::kPgUp, key::kLeft, key::kRight, key::kEnd, key::kDown,
     key::kPgDn, key::kIns, key::kDel},
    {key::kCtrlHome, key::kCtrlUp, key::kCtrlPgUp, key::kCtrlLeft, key::kCtrlRight,
     key::kCtrlEnd, key::kCtrlDown, key::kCtrlPgDn, key::kCtrlIns, key::kCtrlDel},
    {key::kAltHome, key::kAltUp, key::kAltPgUp, key::kAltLeft, key::kAltRight, key::kAltEnd,
     key::kAltDown, key::kAltPgDn, key::kAltIns, key::kAltDel},
};

// F1 to F12: plain, Shift, Ctrl, Alt.
constexpr uint8_t kFunctionScan[4][12] = {
    {key::kF1, key::kF2, key::kF3, key::kF4, key::kF5, key::kF6, key::kF7, key::kF8,
     key::kF9, key::kF10, key::kF11, key::kF12},
    {key::kShiftF1, key::kShiftF2, key::kShiftF3, key::kShiftF4, key::kShiftF5,
     key::kShiftF6, key::kShiftF7, key::kShiftF8, key::kShiftF9, key::kShiftF10,
     key::kShiftF11, key::kShiftF12},
    {key::kCtrlF1, key::kCtrlF2, key::kCtrlF3, key::kCtrlF4, key::kCtrlF5, key::kCtrlF6,
     key::kCtrlF7, key::kCtrlF8, key::kCtrlF9, key::kCtrlF10, key::kCtrlF11, key::kCtrlF12},
    {key::kAltF1, key::kAltF2, key::kAltF3, key::kAltF4, key::kAltF5, key::kAltF6,
     key::kAltF7, key::kAltF8, key::kAltF9, key::kAltF10, key::kAltF11, key::kAltF12},
};

constexpr std::string_view kPasteEnd = "\x1b[201~";

DecodeResult Key(size_t consumed, std::initializer_list<uint8_t> codes) {
    return DecodeResult{DecodeStatus::kKey, consumed, std::vector<uint8_t>(codes)};
}
DecodeResult Extended(size_t consumed, uint8_t scan) { return Key(consumed, {0, scan}); }
DecodeResult NeedMore() { return DecodeResult{DecodeStatus::kNeedMore, 0, {}}; }
DecodeResult Ignored(size_t consumed) { return DecodeResult{DecodeStatus::kIgnored, consumed, {}}; }

// The xterm modifier parameter (1 + Shift 1 + Alt 2 + Ctrl 4 + Meta 8); as
// on the PC, Alt counts before Ctrl and Ctrl before Shift.
Modifier ModifierOf(int param, bool alt) {
    int bits = param > 1 ? param - 1 : 0;
    if (alt || (bits & 2) || (bits & 8)) return kAlt;
    if (bits & 4) return kCtrl;
    if (bits & 1) return kShift;
    return kPlain;
}

DecodeResult Nav(size_t consumed, NavKey key, Modifier m) {
    int table = m == kCtrl ? 1 : m == kAlt ? 2 : 0;
    return Extended(consumed, kNavScan[table][key]);
}

// The cursor keys by the final byte of their sequence (A B C D H F).
DecodeResult CursorFinal(char f, size_t consumed, Modifier m) {
    switch (f) {
        case 'A': return Nav(consumed, kUp, m);
        case 'B': return Nav(consumed, kDown, m);
        case 'C': return Nav(consumed, kRight, m);
        case 'D': return Nav(consumed, kLeft, m);
        case 'H': return Nav(consumed, kHome, m);
        default: return Nav(consumed, kEnd, m);
    }
}

DecodeResult Function(size_t consumed, int n, Modifier m) {
    return Extended(consumed, kFunctionScan[m][n - 1]);
}

// Alt with a character key: the PC's scan code of that key.
DecodeResult AltCharacter(size_t consumed, uint8_t c) {
    static constexpr std::string_view kRows[3] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
    static constexpr uint8_t kRowStart[3] = {key::kAltQ, key::kAltA, key::kAltZ};
    auto upper = uint8_t(UpperChar(char(c)));
    for (int r = 0; r < 3; ++r) {
        size_t at = kRows[r].find(char(upper));
        if (at != std::string_view::npos) return Extended(consumed, uint8_t(kRowStart[r] + at));
    }
    if (c >= '1' && c <= '9') return Extended(consumed, uint8_t(key::kAlt1 + c - '1'));
    switch (c) {
        case '0': return Extended(consumed, key::kAlt0);
        case '-': return Extended(consumed, key::kAltMinus);
        case '=': return Extended(consumed, key::kAltEquals);
        case '[': return Extended(consumed, key::kAltLeftBracket);
        case ']': return Extended(consumed, key::kAltRightBracket);
        case ';': return Extended(consumed, key::kAltSemicolon);
        case '\'': return Extended(consumed, key::kAltQuote);
        case '`': return Extended(consumed, key::kAltBackquote);
        case '\\': return Extended(consumed, key::kAltBackslash);
        case ',': return Extended(consumed, key::kAltComma);
        case '.': return Extended(consumed, key::kAltPeriod);
        case '/': return Extended(consumed, key::kAltSlash);
        case 8:
        case 127: return Extended(consumed, key::kAltBackspace);
        case 13: return Extended(consumed, key::kAltEnter);
        default: return Ignored(0);
    }
}

uint8_t Cp437OfCodePoint(char32_t cp, bool& found) {
    found = true;
    if (cp >= 32 && cp < 127) return uint8_t(cp);
    for (int b = 0x80; b < 256; ++b)
        if (Cp437ToUnicode(uint8_t(b)) == cp) return uint8_t(b);
    found = false;
    return 0;
}

// A key given as a code point and a modifier (CSI u, and xterm's
// modifyOtherKeys CSI 27;m;c~).
DecodeResult CodePointKey(size_t consumed, long code, int modParam, bool alt) {
    int bits = modParam > 1 ? modParam - 1 : 0;
    bool shift = bits & 1, ctrl = bits & 4;
    alt = alt || (bits & 2) || (bits & 8);
    switch (code) {
        case 13:
            if (alt) return Extended(consumed, key::kAltEnter);
            return Key(consumed, {ctrl ? key::kCtrlEnter : key::kEnter});
        case 9:
            return shift ? Extended(consumed, key::kShiftTab) : Key(consumed, {key::kTab});
        case 27:
            return Key(consumed, {key::kEsc});
        case 8:
        case 127:
            return alt ? Extended(consumed, key::kAltBackspace) : Key(consumed, {key::kBackspace});
        default:
            break;
    }
    if (code < 32 || code > 0x10FFFF) return Ignored(consumed);
    if (code < 127) {
        auto c = uint8_t(code);
        bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (alt) {
            DecodeResult r = AltCharacter(consumed, c);
            return r.status == DecodeStatus::kKey ? r : Ignored(consumed);
        }
        if (ctrl && letter) return Key(consumed, {uint8_t(c & 0x1F)});
        if (shift) c = uint8_t(UpperChar(char(c)));
        return Key(consumed, {c});
    }
    bool found;
    uint8_t b = Cp437OfCodePoint(char32_t(code), found);
    return found ? Key(consumed, {b}) : Ignored(consumed);
}

// The key numbers of "CSI n ~" (and rxvt's "CSI n $", "CSI n ^", "CSI n @").
DecodeResult TildeKey(size_t consumed, long n, Modifier m) {
    switch (n) {
        case 1: case 7: return Nav(consumed, kHome, m);
        case 2: return Nav(consumed, kIns, m);
        case 3: return Nav(consumed, kDel, m);
        case 4: case 8: return Nav(consumed, kEnd, m);
        case 5: return Nav(consumed, kPgUp, m);
        case 6: return Nav(consumed, kPgDn, m);
        case 11: case 12: case 13: case 14: case 15: return Function(consumed, int(n - 10), m);
        case 17: case 18: case 19: case 20: case 21: return Function(consumed, int(n - 11), m);
        case 23: return Function(consumed, 11, m);
        case 24: return Function(consumed, 12, m);
        default: break;
    }
    // F13 to F20 of the Linux console and rxvt: Shift+F3 to Shift+F10
    // (their Shift+F1 and Shift+F2 send what F11 and F12 send).
    static constexpr long kShifted[] = {25, 26, 28, 29, 31, 32, 33, 34};
    for (int i = 0; i < 8; ++i)
        if (kShifted[i] == n) return Function(consumed, 3 + i, m == kPlain ? kShift : m);
    return Ignored(consumed);
}

DecodeResult DecodePaste(std::string_view bytes, size_t start, bool final) {
    size_t end = bytes.find(kPasteEnd, start);
    if (end == std::string_view::npos && !final) return NeedMore();
    size_t stop = end == std::string_view::npos ? bytes.size() : end;
    // Pasted text is typed text: line ends and other control bytes go, so
    // a paste never acts as Enter or Ctrl+Enter.
    std::string text;
    for (size_t i = start; i < stop; ++i) {
        auto b = static_cast<uint8_t>(bytes[i]);
        if (b >= 32 && b != 127) text += char(b);
    }
    std::string cp437 = Utf8ToCp437(text);
    size_t consumed = end == std::string_view::npos ? bytes.size() : end + kPasteEnd.size();
    if (cp437.empty()) return Ignored(consumed);
    return DecodeResult{DecodeStatus::kKey, consumed,
                        std::vector<uint8_t>(cp437.begin(), cp437.end())};
}

// The wheel moves this many rows a notch.
constexpr int kWheelRows = 3;

// An SGR mouse report: CSI < b ; column ; row M (press, drag, wheel) or m
// (release).  Buttons beyond the third and sideways wheels are no event.
DecodeResult MouseReport(size_t consumed, long b, long column, long row, bool released) {
    if (b < 0 || column < 1 || row < 1 || (b & 128)) return Ignored(consumed);
    MouseEvent e;
    e.column = int(column);
    e.row = int(row);
    e.shift = b & 4;
    e.alt = b & 8;
    e.ctrl = b & 16;
    const int button = int(b & 3);
    if (b & 64) {
        if (button > 1) return Ignored(consumed);
        e.kind = button == 0 ? MouseEvent::Kind::kWheelUp : MouseEvent::Kind::kWheelDown;
    } else {
        if (button == 3) return Ignored(consumed);  // a move with no button held
        e.button = uint8_t(button);
        e.kind = (b & 32)   ? MouseEvent::Kind::kDrag
                 : released ? MouseEvent::Kind::kRelease
                            : MouseEvent::Kind::kPress;
    }
    DecodeResult r = Extended(consumed, key::kMouse);
    r.mouse = e;
    return r;
}

// "ESC [" sequences; start is the index after the '['.
DecodeResult DecodeCsi(std::string_view bytes, size_t start, bool final, bool alt) {
    size_t i = start;
    if (i < bytes.size() && bytes[i] == '[') {
        // Linux console F1 to F5: ESC [ [ A .. E.
        if (i + 1 >= bytes.size()) return final ? Ignored(bytes.size()) : NeedMore();
        char c = bytes[i + 1];
        if (c >= 'A' && c <= 'E') return Function(i + 2, c - 'A' + 1, ModifierOf(1, alt));
        return Ignored(i + 2);
    }
    // A private marker: a report (mouse, device attributes), never a key.
    const bool mouse = i < bytes.size() && bytes[i] == '<';
    bool report = i < bytes.size() && (bytes[i] == '<' || bytes[i] == '=' ||
                                       bytes[i] == '>' || bytes[i] == '?');
    if (report) ++i;
    std::vector<long> params;
    long value = -1;
    bool sub = false;
    for (; i < bytes.size(); ++i) {
        char c = bytes[i];
        if (c >= '0' && c <= '9') {
            if (!sub) value = (value < 0 ? 0 : value) * 10 + (c - '0');
            if (value > 100000) value = 100000;
        } else if (c == ';') {
            params.push_back(value);
            value = -1;
            sub = false;
        } else if (c == ':') {
            sub = true;  // sub-parameters are not needed
        } else {
            break;
        }
    }
    params.push_back(value);
    while (i < bytes.size() && bytes[i] >= 0x20 && bytes[i] <= 0x2F && bytes[i] != '$') ++i;
    if (i >= bytes.size()) {
        if (i - start > 32) return Ignored(bytes.size());
        return final ? Ignored(bytes.size()) : NeedMore();
    }
    char f = bytes[i];
    if (f != '$' && (f < 0x40 || f > 0x7E)) return Ignored(i);  // a broken sequence
    size_t consumed = i + 1;
    auto param = [&params](size_t k, long fallback) {
        return k < params.size() && params[k] >= 0 ? params[k] : fallback;
    };
    if (mouse && (f == 'M' || f == 'm') && params.size() == 3)
        return MouseReport(consumed, param(0, -1), param(1, 0), param(2, 0), f == 'm');
    if (report) return Ignored(consumed);
    Modifier m = ModifierOf(int(param(1, 1)), alt);
    switch (f) {
        case 'A': case 'B': case 'C': case 'D': case 'H': case 'F':
            return CursorFinal(f, consumed, m);
        case 'a': case 'b': case 'c': case 'd':  // rxvt Shift+arrows
            return CursorFinal(UpperChar(f), consumed, alt ? kAlt : kShift);
        case 'P': case 'Q': case 'R': case 'S': return Function(consumed, f - 'P' + 1, m);
        case 'Z': return Extended(consumed, key::kShiftTab);
        case 'u': return CodePointKey(consumed, param(0, 0), int(param(1, 1)), alt);
        case '~': {
            long n = param(0, 0);
            if (n == 200) return DecodePaste(bytes, consumed, final);
            if (n == 27) return CodePointKey(consumed, param(2, 0), int(param(1, 1)), alt);
            return TildeKey(consumed, n, m);
        }
        case '$': return TildeKey(consumed, param(0, 0), alt ? kAlt : kShift);
        case '^':
        case '@': return TildeKey(consumed, param(0, 0), alt ? kAlt : kCtrl);
        default: return Ignored(consumed);
    }
}

// "ESC O" sequences; start is the index after the 'O'.
DecodeResult DecodeSs3(std::string_view bytes, size_t start, bool final, bool alt) {
    size_t i = start;
    long mod = 1;
    while (i < bytes.size() && ((bytes[i] >= '0' && bytes[i] <= '9') || bytes[i] == ';')) {
        mod = bytes[i] == ';' ? 0 : (bytes[i] - '0');
        ++i;
    }
    if (i >= bytes.size()) {
        if (i == start) return final ? Ignored(0) : NeedMore();  // ESC O alone is Alt+O
        return final ? Ignored(bytes.size()) : NeedMore();
    }
    char f = bytes[i];
    size_t consumed = i + 1;
    Modifier m = ModifierOf(int(mod), alt);
    switch (f) {
        case 'A': case 'B': case 'C': case 'D': case 'H': case 'F':
            return CursorFinal(f, consumed, m);
        case 'a': case 'b': case 'c': case 'd':  // rxvt Ctrl+arrows
            return CursorFinal(UpperChar(f), consumed, alt ? kAlt : kCtrl);
        case 'P': case 'Q': case 'R': case 'S': return Function(consumed, f - 'P' + 1, m);
        case 'M': return Key(consumed, {key::kEnter});  // keypad Enter
        case 'X': return Key(consumed, {'='});
        default: break;
    }
    // The application keypad: * + , - . / and the digits.
    static constexpr std::string_view kKeypad = "*+,-./0123456789";
    if (f >= 'j' && f <= 'y') return Key(consumed, {uint8_t(kKeypad[size_t(f - 'j')])});
    return Ignored(consumed);
}

DecodeResult DecodeUtf8(std::string_view bytes, bool final) {
    auto lead = static_cast<uint8_t>(bytes[0]);
    size_t length = lead >= 0xF0 && lead < 0xF8 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    if (length == 0 || lead >= 0xF8) return Ignored(1);
    for (size_t k = 1; k < length; ++k) {
        if (k >= bytes.size()) return final ? Ignored(bytes.size()) : NeedMore();
        if ((static_cast<uint8_t>(bytes[k]) & 0xC0) != 0x80) return Ignored(k);
    }
    bool ok = false;
    std::string cp437 = Utf8ToCp437(bytes.substr(0, length), &ok);
    if (!ok || cp437.size() != 1) return Ignored(length);  // CP437 lacks it
    return Key(length, {static_cast<uint8_t>(cp437[0])});
}

DecodeResult DecodeEscape(std::string_view bytes, bool final) {
    if (bytes.size() == 1) return final ? Key(1, {key::kEsc}) : NeedMore();
    auto c = static_cast<uint8_t>(bytes[1]);
    if (c == '[') {
        DecodeResult r = DecodeCsi(bytes, 2, final, false);
        // ESC [ and nothing more: Alt+[.
        if (bytes.size() == 2 && r.status != DecodeStatus::kNeedMore) return AltCharacter(2, '[');
        return r;
    }
    if (c == 'O') {
        DecodeResult r = DecodeSs3(bytes, 2, final, false);
        if (r.status == DecodeStatus::kIgnored && r.consumed == 0) return AltCharacter(2, 'O');
        return r;
    }
    if (c == 0x1B) {
        // ESC ESC: Alt with a key that sends a sequence (rxvt), or Esc twice.
        if (bytes.size() == 2) return final ? Key(1, {key::kEsc}) : NeedMore();
        char d = bytes[2];
        if (d == '[' || d == 'O') {
            std::string_view rest = bytes.substr(1);
            DecodeResult r = d == '[' ? DecodeCsi(rest, 2, final, true)
                                      : DecodeSs3(rest, 2, final, true);
            if (r.status == DecodeStatus::kNeedMore) return r;
            if (r.status == DecodeStatus::kKey) {
                r.consumed += 1;
                return r;
            }
        }
        return Key(1, {key::kEsc});
    }
    DecodeResult alt = AltCharacter(2, c);
    if (alt.status == DecodeStatus::kKey) return alt;
    // Alt with a key the PC gives no Alt code: the key alone.
    DecodeResult plain = DecodeKey(bytes.substr(1), final);
    if (plain.status != DecodeStatus::kNeedMore) plain.consumed += 1;
    return plain;
}

// ---------------------------------------------------------------- reader

constexpr int kPollIntervalMs = 3;    // KeyPressed asks the terminal at most this often
constexpr int kFlushIntervalMs = 40;  // and shows the screen at most this often
constexpr int kPasteDelayMs = 500;    // a paste waits this long for its end marker

// Two left presses on one cell this close make a double click.
constexpr int64_t kDoubleClickMs = 400;

struct Keys {
    std::deque<uint8_t> queue;
    std::deque<MouseEvent> mice;  // one per key::kMouse in the queue
    bool scanNext = false;        // the next code read is a scan code
    MouseEvent lastMouse;         // the one read last
    MouseEvent lastPress;         // the last left press, for double clicks
    int64_t lastPressMs = -1000000;
    std::string pending;  // bytes not decoded yet
    int64_t lastByteMs = 0;
    int64_t lastPollMs = -1000000;
    int64_t lastFlushMs = -1000000;
    int escDelayMs = 25;
    bool terminalGone = false;
    // Headless script: keys, and waits as negative numbers of ms.
    std::deque<int> script;
    bool waiting = false;
    int64_t waitUntil = 0;
};

Keys gKeys;

[[noreturn]] void CtrlBreak() {
    gKeys.queue.clear();
    gKeys.mice.clear();
    gKeys.pending.clear();
    throw ProgramEnd{255, "^C"};
}

// The terminal hung up while the hang-up signal is ignored, or there is
// none: no key will ever come, so a wait for one would never end.  The
// program is broken off as by Ctrl+Break, with nobody left to tell.
[[noreturn]] void NoKeyWillCome() {
    gKeys.queue.clear();
    gKeys.mice.clear();
    gKeys.pending.clear();
    throw ProgramEnd{255, ""};
}

// A decoded mouse event joins the queue when it is one the program reads:
// a press (a left one a double click when it follows the last soon on the
// same cell) or the wheel.
bool QueueMouse(MouseEvent e) {
    using Kind = MouseEvent::Kind;
    if (e.kind == Kind::kRelease || e.kind == Kind::kDrag) return false;
    if (e.kind == Kind::kPress && e.button == 0) {
        const int64_t now = MonotonicMs();
        e.doubleClick = !gKeys.lastPress.doubleClick && now - gKeys.lastPressMs <= kDoubleClickMs &&
                        gKeys.lastPress.column == e.column && gKeys.lastPress.row == e.row;
        gKeys.lastPress = e;
        gKeys.lastPressMs = now;
    }
    gKeys.mice.push_back(e);
    return true;
}

// The code read next from a queue of codes: a scan code after a 0; a
// key::kMouse scan code brings its event.
uint8_t TakeCode(uint8_t code) {
    if (gKeys.scanNext && code == key::kMouse && !gKeys.mice.empty()) {
        gKeys.lastMouse = gKeys.mice.front();
        gKeys.mice.pop_front();
    }
    gKeys.scanNext = !gKeys.scanNext && code == 0;
    return code;
}

void DecodePending() {
    while (!gKeys.pending.empty()) {
        int64_t quiet = MonotonicMs() - gKeys.lastByteMs;
        bool paste = gKeys.pending.rfind("\x1b[200~", 0) == 0;
        bool final = quiet >= (paste ? kPasteDelayMs : gKeys.escDelayMs);
        DecodeResult r = DecodeKey(gKeys.pending, final);
        if (r.status == DecodeStatus::kNeedMore) return;
        gKeys.pending.erase(0, std::max<size_t>(r.consumed, 1));
        if (r.status != DecodeStatus::kKey) continue;
        if (r.codes.size() == 1 && r.codes[0] == key::kCtrlC) CtrlBreak();
        if (r.codes.size() == 1 && r.codes[0] == key::kEsc && DismissSizeRequest()) continue;
        if (r.codes.size() == 2 && r.codes[0] == 0 && r.codes[1] == key::kMouse && !QueueMouse(r.mouse))
            continue;
        gKeys.queue.insert(gKeys.queue.end(), r.codes.begin(), r.codes.end());
    }
}

// Ms until a partial sequence counts as complete; -1: nothing partial.
int PartialTimeout() {
    if (gKeys.pending.empty()) return -1;
    bool paste = gKeys.pending.rfind("\x1b[200~", 0) == 0;
    int64_t left = (paste ? kPasteDelayMs : gKeys.escDelayMs) - (MonotonicMs() - gKeys.lastByteMs);
    return int(std::max<int64_t>(left, 0)) + 1;
}

// Reads what the terminal sent, waiting up to timeoutMs (-1: no limit);
// true when a change of the terminal's size woke it.
bool PollTerminal(int timeoutMs) {
    int fd = TerminalInputFd();
    pollfd fds[2] = {{fd, POLLIN, 0}, {ResizeWakeFd(), POLLIN, 0}};
    int n = poll(fds, 2, timeoutMs);
    if (n > 0) {
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            char buf[4096];
            ssize_t got = read(fd, buf, sizeof buf);
            if (got > 0) {
                gKeys.pending.append(buf, TakeStopKeys(buf, size_t(got)));
                gKeys.lastByteMs = MonotonicMs();
            } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
                gKeys.terminalGone = true;
                NoKeyWillCome();
            }
        }
    }
    // The signal itself may have cut the poll short (EINTR).
    bool woken = HandleTerminalEvents();
    DecodePending();
    return woken;
}

bool NoKeyboard() { return gKeys.terminalGone || TerminalInputFd() < 0; }

// ---------------------------------------------------------------- headless

// Starts or finishes the wait at the head of the script; true when a key
// (or nothing) is at the head now.
bool WaitOver() {
    int64_t now = MonotonicMs();
    if (!gKeys.waiting) {
        gKeys.waiting = true;
        gKeys.waitUntil = now - gKeys.script.front();
    }
    if (now < gKeys.waitUntil) return false;
    gKeys.script.pop_front();
    gKeys.waiting = false;
    return true;
}

void (*gKeyHook)() = nullptr;

bool HeadlessKeyPressed() {
    while (!gKeys.script.empty()) {
        if (gKeys.script.front() >= 0) {
            if (gKeys.script.front() == key::kCtrlC) {
                gKeys.script.pop_front();
                CtrlBreak();
            }
            return true;
        }
        if (!WaitOver()) {
            // Time passes while a program polls the keyboard.
            if (TestClockOn()) AdvanceTestClock(1);
            return false;
        }
    }
    return false;
}

uint8_t HeadlessReadKey() {
    for (;;) {
        if (gKeys.script.empty()) throw KeyScriptExhausted{};
        int front = gKeys.script.front();
        if (front < 0) {
            if (!WaitOver()) PauseMs(int(gKeys.waitUntil - MonotonicMs()));
            continue;
        }
        gKeys.script.pop_front();
        if (front == key::kCtrlC) CtrlBreak();
        if (gKeyHook) gKeyHook();
        return TakeCode(uint8_t(front));
    }
}

void HeadlessWait(int ms) {
    int64_t end = MonotonicMs() + std::max(ms, 0);
    for (;;) {
        if (gKeys.script.empty()) throw KeyScriptExhausted{};
        if (gKeys.script.front() >= 0) return;
        if (WaitOver()) continue;
        int64_t now = MonotonicMs();
        int64_t until = std::min(gKeys.waitUntil, end);
        if (until > now) PauseMs(int(until - now));
        if (MonotonicMs() < gKeys.waitUntil) return;  // the wait goes on after this one
    }
}

}  // namespace

// ---------------------------------------------------------------- public

DecodeResult DecodeKey(std::string_view bytes, bool final) {
    if (bytes.empty()) return NeedMore();
    auto b = static_cast<uint8_t>(bytes[0]);
    if (b == 0x1B) return DecodeEscape(bytes, final);
    if (b == 127 || b == 8) return Key(1, {key::kBackspace});
    if (b == 0) return Extended(1, key::kCtrlSpace);  // also Ctrl+@
    if (b < 0x80) return Key(1, {b});
    return DecodeUtf8(bytes, final);
}

void SetEscapeDelay(int ms) { gKeys.escDelayMs = std::clamp(ms, 1, 10000); }

void ResetKeys() {
    int delay = gKeys.escDelayMs;
    gKeys = Keys{};
    gKeys.escDelayMs = delay;
}

bool KeyPressed() {
    if (HeadlessActive()) return HeadlessKeyPressed();
    if (!gKeys.queue.empty()) return true;
    if (NoKeyboard()) return false;
    // Called between every two directory entries of a scan: the terminal
    // is asked only every few ms, the screen shown only every few dozen.
    int64_t now = MonotonicMs();
    if (now - gKeys.lastPollMs < kPollIntervalMs) return false;
    gKeys.lastPollMs = now;
    MakeInputRaw();
    if (now - gKeys.lastFlushMs >= kFlushIntervalMs) {
        gKeys.lastFlushMs = now;
        FlushScreen();
    }
    PollTerminal(0);
    return !gKeys.queue.empty();
}

uint8_t ReadKey() {
    if (HeadlessActive()) return HeadlessReadKey();
    if (NoKeyboard()) return key::kEsc;
    MakeInputRaw();
    while (gKeys.queue.empty()) {
        FlushScreen();
        gKeys.lastFlushMs = MonotonicMs();
        PollTerminal(PartialTimeout());
        if (gKeys.terminalGone && gKeys.queue.empty()) return key::kEsc;
    }
    uint8_t code = gKeys.queue.front();
    gKeys.queue.pop_front();
    return TakeCode(code);
}

const MouseEvent& LastMouseEvent() { return gKeys.lastMouse; }

bool LeftClick(const MouseEvent& event) {
    return event.kind == MouseEvent::Kind::kPress && event.button == 0;
}

int WheelRows(const MouseEvent& event) {
    if (event.kind == MouseEvent::Kind::kWheelUp) return -kWheelRows;
    if (event.kind == MouseEvent::Kind::kWheelDown) return kWheelRows;
    return 0;
}

void WaitForInput(int ms) {
    if (HeadlessActive()) {
        HeadlessWait(ms);
        return;
    }
    FlushScreen();
    gKeys.lastFlushMs = MonotonicMs();
    if (!gKeys.queue.empty()) return;
    if (NoKeyboard()) NoKeyWillCome();
    MakeInputRaw();
    if (TestClockOn()) {
        PollTerminal(0);
        if (gKeys.queue.empty()) AdvanceTestClock(ms);
        return;
    }
    int64_t end = MonotonicMs() + std::max(ms, 0);
    for (;;) {
        int64_t left = end - MonotonicMs();
        int partial = PartialTimeout();
        int timeout = int(std::max<int64_t>(left, 0));
        if (partial >= 0) timeout = std::min(timeout, partial);
        bool woken = PollTerminal(timeout);
        if (!gKeys.queue.empty() || woken || gKeys.terminalGone) return;
        if (MonotonicMs() >= end && PartialTimeout() < 0) return;
        if (MonotonicMs() >= end + 1000) return;
    }
}

void SetHeadlessKeyHook(void (*hook)()) { gKeyHook = hook; }

void PushKeys(const std::vector<int>& codes) {
    gKeys.script.insert(gKeys.script.end(), codes.begin(), codes.end());
}

void PushMouse(const MouseEvent& event) {
    gKeys.script.push_back(0);
    gKeys.script.push_back(key::kMouse);
    gKeys.mice.push_back(event);
}

void PushText(std::string_view cp437) {
    for (char c : cp437) gKeys.script.push_back(static_cast<uint8_t>(c));
}

size_t PendingKeys() {
    auto isKey = [](int c) { return c >= 0; };
    return size_t(std::count_if(gKeys.script.begin(), gKeys.script.end(), isKey));
}
