// Alt+E: a directory's program, kept in its own ZTREXE.DAT or, where the
// directory cannot be written, in DIREXE.ZTR of the data directory.
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "config/config.h"
#include "core/state.h"
#include "favorites/favorites.h"
#include "platform/platform.h"
#include "screen/screen.h"
#include "tree/tree.h"
#include "view/view.h"

namespace {

constexpr const char* kDefinitionFile = "ZTREXE.DAT";
constexpr const char* kPauseLabel = "Pause before returning to ZTR:  ";
constexpr const char* kShellLabel = "Execution under command shell:  ";
constexpr int kPauseOptions = 3;
constexpr int kShellOptions = 2;

void PutLittleEndian32(uint8_t* bytes, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t GetLittleEndian32(const uint8_t* bytes) {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value |= static_cast<uint32_t>(bytes[i]) << (8 * i);
    return value;
}

// A length byte and up to size characters; the rest of the field stays 0.
void PutField(uint8_t* field, size_t size, const std::string& text) {
    size_t n = std::min(text.size(), size);
    field[0] = static_cast<uint8_t>(n);
    std::memcpy(field + 1, text.data(), n);
}

std::string GetField(const uint8_t* field, size_t size) {
    size_t n = std::min<size_t>(field[0], size);
    return std::string(reinterpret_cast<const char*>(field + 1), n);
}

uint8_t InRange(uint8_t value, int count) { return value < count ? value : 0; }

// "Yes" and "No" are padded to cover "Depends on errorlevel".
std::string PauseText(uint8_t option) {
    switch (option) {
        case 1: return "Yes                  ";
        case 2: return "No                   ";
        default: return "Depends on errorlevel";
    }
}

std::string ShellText(uint8_t option) { return option == 1 ? "Yes" : "No "; }

// The definition in ZTREXE.DAT of the current directory; empty without one.
ProgramDefinition ReadDefinitionFile() {
    ProgramDefinition definition{"", "", 0, 0};
    FileHandle file{nullptr, nullptr};
    // A file that is there but does not open is no missing definition: the
    // dialog would write an empty one over it.
    int rc = OpenTextRead(kDefinitionFile, file);
    if (rc == kFileNotFound) return definition;
    CheckDos(rc, "DefineProgram");
    std::string line;
    if (!TextEof(*file)) CheckDos(ReadLine(*file, definition.program), "DefineProgram");
    if (!TextEof(*file)) CheckDos(ReadLine(*file, definition.parameters), "DefineProgram");
    if (!TextEof(*file)) {
        CheckDos(ReadLine(*file, line), "DefineProgram");
        definition.pauseOption = OptionFromLine(line, kPauseOptions);
    }
    if (!TextEof(*file)) {
        CheckDos(ReadLine(*file, line), "DefineProgram");
        definition.shellOption = OptionFromLine(line, kShellOptions);
    }
    CloseFile(file);
    return definition;
}

// Where the dialog is: the editor or option line that has the keys.
enum class DialogStep { kProgram, kParameters, kPause, kShell };

constexpr int kProgramField = 32;
constexpr int kParametersField = 30;

// An edit field as the line editor leaves it: the text, then points.
void DrawField(int column, int row, const std::string& text, int length) {
    SetColors(gSettings.dialogTextColor, gSettings.dialogBackgroundColor);
    GotoXY(column, row);
    WriteString(std::string_view(text).substr(0, static_cast<size_t>(length)));
    for (int i = static_cast<int>(text.size()); i < length; ++i) WriteChar('.');
}

void DrawOptionLine(int row, const char* label, const std::string& text) {
    GotoXY(12, row);
    WriteString(label);
    WriteString(text);
}

// The dialog as it stands at step: the lines the editors and option loops
// have drawn so far in their colours, the others as first drawn.  The
// parameters first shown are cut to their field, as the editor shows them.
void DrawDefinitionDialog(const ProgramDefinition& definition, const std::string& firstParameters,
                          const char* parametersLabel, const char* shellLabel, DialogStep step) {
    DrawTitledBox(10, 10, 70, 20, 14, " Executable file ");
    GotoXY(12, 12);
    WriteString("Executable file name: ");
    GotoXY(12, 14);
    WriteString(parametersLabel);
    WriteString(std::string_view(firstParameters).substr(0, kParametersField));
    const bool pauseDrawn = step >= DialogStep::kPause;
    const bool shellDrawn = step >= DialogStep::kShell;
    if (!pauseDrawn) DrawOptionLine(16, kPauseLabel, PauseText(definition.pauseOption));
    if (!shellDrawn) DrawOptionLine(18, shellLabel, ShellText(definition.shellOption));
    if (step > DialogStep::kProgram) DrawField(36, 12, definition.program, kProgramField);
    if (step > DialogStep::kParameters) DrawField(38, 14, definition.parameters, kParametersField);
    if (pauseDrawn) {
        GotoXY(40, 20);
        WriteString(" Press SPACE to change option ");
        DrawOptionLine(16, kPauseLabel, PauseText(definition.pauseOption));
    }
    if (shellDrawn) DrawOptionLine(18, kShellLabel, ShellText(definition.shellOption));
    if (pauseDrawn) GotoXY(44, step == DialogStep::kPause ? 16 : 18);
}

// One option line of the dialog, cycled with Space until Enter or Esc.
// Keys typed ahead count as one; the clock rests meanwhile.
void CycleOption(int row, const char* label, uint8_t& option, int count,
                 std::string (*text)(uint8_t)) {
    uint8_t c;
    do {
        DrawOptionLine(row, label, text(option));
        GotoXY(44, row);
        while (WaitForKeyKeepingLayout()) {
        }
        c = ReadKey();
        while (KeyPressed()) c = ReadKey();
        if (c == ' ') option = static_cast<uint8_t>((option + 1) % count);
    } while (c != key::kEnter && c != key::kEsc);
}

// The definition dialog; Esc in an editor empties that field, Esc in an
// option loop only ends it.
void RunDefinitionDialog(ProgramDefinition& definition, const char* parametersLabel,
                         const char* shellLabel) {
    const std::string firstParameters = definition.parameters;
    DialogStep step = DialogStep::kProgram;
    OpenWindow window(
        [&] { DrawDefinitionDialog(definition, firstParameters, parametersLabel, shellLabel, step); },
        20);
    DrawDefinitionDialog(definition, firstParameters, parametersLabel, shellLabel, step);

    ShowCursor();
    GotoXY(36, 12);
    definition.program = EditLine(kProgramField, definition.program);
    step = DialogStep::kParameters;
    GotoXY(38, 14);
    definition.parameters = EditLine(kParametersField, definition.parameters);
    step = DialogStep::kPause;
    GotoXY(40, 20);
    WriteString(" Press SPACE to change option ");
    CycleOption(16, kPauseLabel, definition.pauseOption, kPauseOptions, PauseText);
    step = DialogStep::kShell;
    CycleOption(18, kShellLabel, definition.shellOption, kShellOptions, ShellText);
}

// The directory is writable: out is ZTREXE.DAT created anew, which replaces
// the old file only when it is closed, so a break in the dialog leaves the
// old definition whole.
void DefineInDirectory(ProgramDefinition definition, FileHandle& out) {
    RunDefinitionDialog(definition, "Par\xA0" "metros de ejecuci\xA2" "n:  ", kShellLabel);
    if (!definition.program.empty()) {
        CheckDos(WriteDefinitionLines(*out, definition), "DefineProgram");
        CheckDos(CloseFile(out), "DefineProgram");
        SetAttributes(kDefinitionFile, kAttrHidden | kAttrArchive);
    } else {
        out.reset();  // drops the new file unwritten
        EraseFile(kDefinitionFile);
    }
    HideCursor();
    DrawTree();
    ShowCursor();
}

// All records of DIREXE.ZTR as bytes; 0, or the code of a failed open.
int ReadProgramRecords(std::string_view path, std::string& records) {
    records.clear();
    FileHandle file{nullptr, nullptr};
    if (int rc = OpenRecordFile(path, kProgramRecordSize, file)) return rc;
    int64_t count = RecordCount(*file);
    records.resize(static_cast<size_t>(count) * kProgramRecordSize);
    int64_t got = 0;
    CheckDos(ReadRecords(*file, records.data(), count, got), "DefineProgram");
    CloseFile(file);
    return kDosOk;
}

// The directory cannot be written: its record in DIREXE.ZTR.
void DefineInDataDirectory(int32_t key) {
    PrepareDataDirectory();
    const std::string path = DataFilePath("DIREXE.ZTR");
    std::string records;
    // A file that is there but does not open would lose its records to the
    // rewrite: it counts as one that cannot be created.
    const int read = ReadProgramRecords(path, records);
    // Created on the final name, so the rewrite takes the old file's place
    // by a rename and the old file stays whole until then.
    FileHandle out{nullptr, nullptr};
    if ((read != kDosOk && read != kFileNotFound) ||
        CreateRecordFile(path, kProgramRecordSize, out) != kDosOk) {
        ChangeDirectory(StartDirectory);
        ShowMessage("Could not create DIREXE.ZTR");
        DrawTree();
        return;
    }

    ProgramDefinition definition{"", "", 0, 0};
    std::string kept;
    for (size_t at = 0; at + kProgramRecordSize <= records.size(); at += kProgramRecordSize) {
        const auto* record = reinterpret_cast<const uint8_t*>(records.data() + at);
        int32_t recordKey = 0;
        ProgramDefinition found = DecodeProgramRecord(record, recordKey);
        if (recordKey == key)
            definition = found;
        else
            kept.append(records, at, kProgramRecordSize);
    }

    RunDefinitionDialog(definition, "Program parameters:  ", "Eecution under command shell:  ");
    if (!definition.program.empty()) {
        uint8_t record[kProgramRecordSize];
        EncodeProgramRecord(key, definition, record);
        kept.append(reinterpret_cast<const char*>(record), kProgramRecordSize);
    }
    CheckDos(WriteRecords(*out, kept.data(), static_cast<int64_t>(kept.size() / kProgramRecordSize)),
             "DefineProgram");
    CloseFile(out);  // a failed rename leaves the old file, as DOS would
    DrawTree();
}

}  // namespace

int32_t ProgramKeyOf(uint32_t stamp, const std::string& name) {
    // Each term is a signed 16-bit value extended on its own; the sum wraps
    // at 32 bits.
    uint32_t key = stamp;
    for (size_t i = 1; i <= name.size(); ++i) {
        uint32_t c = static_cast<uint8_t>(name[i - 1]);
        auto term = static_cast<int16_t>(static_cast<uint16_t>(((c * i) % 256) * 256));
        key += static_cast<uint32_t>(static_cast<int32_t>(term));
    }
    return static_cast<int32_t>(key);
}

int32_t ProgramKey(int* searchCode) {
    const DirNode* node = gView.current;
    SearchRec rec;
    int rc = kDosOk;
    int32_t key = 0;
    if (node && node->parent) {
        // The node's entry in its parent, searched by its full path, so the
        // current directory stays the node's; one not listed (hidden) has 0.
        rc = FindFirst(NodePath(node), kAttrDirectory, rec);
        if (rc == kDosOk) key = ProgramKeyOf(rec.time, rec.name);
    } else {
        // Without a parent (the root) the search runs where we are and the
        // last entry it returns gives the key.
        key = -1;
        for (rc = FindFirst("*.*", kAttrDirectory, rec); rc == kDosOk; rc = FindNext(rec))
            key = ProgramKeyOf(rec.time, rec.name);
    }
    if (searchCode) *searchCode = rc == kNoMoreFiles ? kDosOk : rc;
    return key;
}

void DefineProgram() {
    if (!ChangeToNode(gView.current)) {
        ShowMessage("The directory does not exist");
        DrawTree();
        return;
    }
    int keyCode = kDosOk;
    const int32_t key = ProgramKey(&keyCode);
    ProgramDefinition definition = ReadDefinitionFile();

    // A create that succeeds shows the directory is writable; the old file
    // is replaced only when the new one is closed after the dialog.
    FileHandle out{nullptr, nullptr};
    if (CreateTextFile(kDefinitionFile, out) == kDosOk) {
        DefineInDirectory(definition, out);
    } else {
        // A key from a search that failed would file the record wrongly.
        CheckDos(keyCode, "DefineProgram");
        DefineInDataDirectory(key);
    }
}

// ---------------------------------------------------------------- records

void EncodeProgramRecord(int32_t key, const ProgramDefinition& definition, uint8_t* bytes) {
    std::memset(bytes, 0, kProgramRecordSize);
    PutLittleEndian32(bytes, static_cast<uint32_t>(key));
    PutField(bytes + 4, kRecordProgramLength, definition.program);
    PutField(bytes + 35, kRecordParametersLength, definition.parameters);
    bytes[136] = definition.pauseOption;
    bytes[137] = definition.shellOption;
}

ProgramDefinition DecodeProgramRecord(const uint8_t* bytes, int32_t& key) {
    key = static_cast<int32_t>(GetLittleEndian32(bytes));
    return ProgramDefinition{GetField(bytes + 4, kRecordProgramLength),
                             GetField(bytes + 35, kRecordParametersLength),
                             InRange(bytes[136], kPauseOptions), InRange(bytes[137], kShellOptions)};
}

std::optional<ProgramDefinition> FindProgramRecord(std::string_view path, int32_t key, bool* trusted) {
    FileHandle file{nullptr, nullptr};
    if (OpenRecordFile(path, kProgramRecordSize, file) != kDosOk) return std::nullopt;
    // Asked of the file read, not of whatever has the name later.
    if (trusted) *trusted = FileTrusted(*file);
    std::optional<ProgramDefinition> found;
    uint8_t record[kProgramRecordSize];
    while (!RecordEof(*file)) {
        // A trailing part of a record is no record.
        if (ReadRecord(*file, record) != kDosOk) break;
        int32_t recordKey = 0;
        ProgramDefinition definition = DecodeProgramRecord(record, recordKey);
        if (recordKey == key) found = definition;
    }
    CloseFile(file);
    return found;
}

int WriteDefinitionLines(DosFile& file, const ProgramDefinition& definition) {
    // A line end inside a text (a damaged DIREXE.ZTR record) would move the
    // lines after it: each text is written up to it.
    auto upToLineEnd = [](const std::string& text) { return text.substr(0, text.find('\n')); };
    const std::string lines[] = {upToLineEnd(definition.program), upToLineEnd(definition.parameters),
                                 std::to_string(definition.pauseOption),
                                 std::to_string(definition.shellOption)};
    for (const std::string& line : lines) {
        if (int rc = WriteText(file, line)) return rc;
        if (int rc = WriteLineEnd(file)) return rc;
    }
    return kDosOk;
}

uint8_t OptionFromLine(std::string_view line, int count) {
    size_t i = 0;
    while (i < line.size() && static_cast<uint8_t>(line[i]) <= ' ') ++i;
    bool negative = i < line.size() && line[i] == '-';
    if (i < line.size() && (line[i] == '-' || line[i] == '+')) ++i;
    size_t digits = i;
    long value = 0;
    while (i < line.size() && line[i] >= '0' && line[i] <= '9') {
        if (value < 1000) value = value * 10 + (line[i] - '0');
        ++i;
    }
    if (i == digits || (i < line.size() && static_cast<uint8_t>(line[i]) > ' ')) return 0;
    if (negative) value = -value;
    return value >= 0 && value < count ? static_cast<uint8_t>(value) : 0;
}

