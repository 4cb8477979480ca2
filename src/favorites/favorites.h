// Favourite directories, per-directory programs and their hand-over to
// the calling shell.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct DosFile;

// A directory's program and how the shell is to run it.
struct ProgramDefinition {
    std::string program;     // empty = no definition
    std::string parameters;
    uint8_t pauseOption;     // 0 depends on the exit status, 1 yes, 2 no
    uint8_t shellOption;     // 0 run directly, 1 under the shell
};

// Alt+F: names the cursor's directory in FAVORITE.ZTR.
void AddFavorite();

// The number that names a directory in DIREXE.ZTR: its stamp plus the name
// terms, each taken as a signed 16-bit value.
int32_t ProgramKeyOf(uint32_t stamp, const std::string& name);
// The key of the cursor node (from its entry in its parent); searchCode,
// when given, is 0 or the code of a search that failed.
int32_t ProgramKey(int* searchCode = nullptr);
// Alt+E: shows and edits the cursor directory's program.
void DefineProgram();
// Ctrl+Enter: hands the cursor directory's program to the shell (exit code
// 2 or 3); returns when the directory has none.
void LaunchProgram();

// ---------------------------------------------------------------- records

// One DIREXE.ZTR record: key (little-endian 32-bit), program (length byte
// + 30), parameters (length byte + 100), pause and shell options.
constexpr int kProgramRecordSize = 138;
constexpr size_t kRecordProgramLength = 30;
constexpr size_t kRecordParametersLength = 100;

// Writes key and definition as a record; texts cut to their fields, the
// unused bytes of a field 0.
void EncodeProgramRecord(int32_t key, const ProgramDefinition& definition, uint8_t* bytes);
// The definition of a record (options out of range count as 0); key set.
ProgramDefinition DecodeProgramRecord(const uint8_t* bytes, int32_t& key);

// The definition of the last record of DIREXE.ZTR at path with that key;
// nothing when there is none or the file does not open.  trusted, when
// given, tells whether the file is one the user may trust (FileTrusted).
std::optional<ProgramDefinition> FindProgramRecord(std::string_view path, int32_t key,
                                                   bool* trusted = nullptr);

// Ctrl+Enter copied a record of a DIREXE.ZTR that the user does not own or
// that others may write: its host path, so the shell function asks before it
// runs the program, as for such a ZTREXE.DAT.  Empty otherwise.
extern std::string UntrustedRecordFile;

// The four lines of ZTREXE.DAT and CDEXE.TMP: program, parameters (each up
// to a line end it may hold), pause and shell option.
int WriteDefinitionLines(DosFile& file, const ProgramDefinition& definition);
// An option line's value: the decimal number it starts with (after blanks,
// ended by a blank or the line's end) when below count, else 0.
uint8_t OptionFromLine(std::string_view line, int count);

